#!/usr/bin/env bash
# `cmake --install` lays out the board's tree: into a chosen prefix, and under DESTDIR with
# the configured prefix (the board image's way).  The installed syscfg runs from the tree.
#
#   install_layout_test.sh BUILD_DIR HAS_ATA HAS_SIM VERSION
#
# ATA_TEST_EMULATOR, when set, is the command that runs the build's programs.
set -uo pipefail

build=$1 has_ata=$2 has_sim=$3 version=$4
configured_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
# shellcheck source=tests/packaging/layout.sh
source "$(dirname "$0")/layout.sh"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/checks.sh"

# check_tree DIR WHAT: DIR holds exactly the expected tree.
check_tree() {
  if ! diff <(expected_layout "$has_ata" "$has_sim") <(tree_layout "$1") >"$work/diff"; then
    fail "$2 differs from the board's tree (< expected, > installed):"
    cat "$work/diff"
  fi
}

echo "install into a prefix"
if cmake --install "$build" --prefix "$work/tree" >"$work/log" 2>&1; then
  check_tree "$work/tree" "the tree under --prefix"
else
  cat "$work/log"
  fail "cmake --install --prefix"
fi

echo "install under DESTDIR with the configured prefix ($configured_prefix)"
if DESTDIR="$work/image" cmake --install "$build" >"$work/log" 2>&1; then
  check_tree "$work/image/$configured_prefix" "the tree under DESTDIR"
else
  cat "$work/log"
  fail "DESTDIR=... cmake --install"
fi

echo "the service files are the sources"
cmp "$source_dir/packaging/systemd/ata.service" "$work/tree/lib/systemd/system/ata.service" ||
  fail "the installed unit differs from its source"
cmp "$source_dir/packaging/init.d/ata" "$work/tree/etc/init.d/ata" ||
  fail "the installed init script differs from its source"
for page in "$work"/tree/usr/share/man/man*/*.gz; do
  gzip -t "$page" || fail "$page is not a gzip file"
done

cmp "$source_dir/packaging/syscfg/defaults" "$work/tree/etc/syscfg/defaults" ||
  fail "the installed factory settings differ from their source"
if [ "$has_sim" = 1 ]; then
  diff -r "$build/prompts/usr/au" "$work/tree/usr/share/ata-sim/au" ||
    fail "the installed prompts differ from the build's"
fi

echo "the installed syscfg runs from the tree"
read -r -a emulator <<<"${ATA_TEST_EMULATOR:-}"
printed=$("${emulator[@]}" "$work/tree/usr/bin/syscfg" --version 2>&1)
[ "$printed" = "syscfg $version" ] || fail "installed syscfg --version printed '$printed'"

echo "syscfg reset in the installed tree restores the installed factory settings"
syscfg=("${emulator[@]}" "$work/tree/usr/bin/syscfg" --root "$work/tree")
for setting in "TELPORT 2" "ADMIN_PASSWORD secret"; do
  # shellcheck disable=SC2086  # a key and its value
  "${syscfg[@]}" set $setting || fail "syscfg set $setting in the installed tree"
done
"${syscfg[@]}" reset || fail "syscfg reset exited $?"
[ "$("${syscfg[@]}" get TELPORT)" = 4 ] || fail "after reset TELPORT is not the factory 4"
"${syscfg[@]}" get ADMIN_PASSWORD >/dev/null && fail "reset left ADMIN_PASSWORD"

end_checks
