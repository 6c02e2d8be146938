#!/usr/bin/env bash
# The Debian packages that build_debs.sh made: ata, ata-sim and their debug symbols apart;
# their control fields, their files (the board's tree split in two, owned by root, the
# programs stripped), and lintian's verdict (no error, no warning).
#
#   deb_test.sh DEBS_DIR VERSION
#
# Exits 77 (skipped) when the packages were not made (build_debs.sh skipped).
set -uo pipefail

debs=$1 version=$2
# shellcheck source=tests/packaging/layout.sh
source "$(dirname "$0")/layout.sh"
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/checks.sh"
skip_without_debian_tools
architecture=$(dpkg --print-architecture)
deb_of() {
  echo "$debs/${1}_${version}_${architecture}.deb"
}
for package in ata ata-sim ata-dbgsym ata-sim-dbgsym; do
  [ -f "$(deb_of "$package")" ] || fail "no $(basename "$(deb_of "$package")") in $debs"
done
[ "$failures" -eq 0 ] || end_checks

echo "control fields"
field() {
  dpkg-deb -f "$(deb_of "$1")" "$2"
}
for package in ata ata-sim; do
  [ "$(field "$package" Version)" = "$version" ] || fail "$package: Version $(field "$package" Version)"
  [ "$(field "$package" Architecture)" = "$architecture" ] || fail "$package: Architecture"
done
depends=$(field ata Depends)
for library in libc6 libsqlite3-0 libstdc++6; do
  [[ ", $depends," == *", $library"[,\ ]* ]] || fail "ata: Depends '$depends' lacks $library"
done
[[ "$(field ata-sim Depends)" == *"ata (= $version)"* ]] ||
  fail "ata-sim: Depends '$(field ata-sim Depends)' lacks ata (= $version)"
[[ "$(field ata Pre-Depends)" == *init-system-helpers* ]] ||
  fail "ata: Pre-Depends '$(field ata Pre-Depends)' lacks init-system-helpers"

echo "contents"
listed() {
  dpkg-deb -c "$1" | awk '{ path = $6; sub("^\\./", "", path); sub("/$", "", path)
                            if (path == "" || path ~ "^usr/share/ata-sim/au/") next
                            mode = substr($1, 1, 1) == "d" ? "d" : $1; print mode " " path }' |
    sort -k2
}
for package in ata ata-sim; do
  if ! diff <(expected_package "$package") <(listed "$(deb_of "$package")") >"$work/diff"; then
    fail "$package: files differ (< expected, > in the package):"
    cat "$work/diff"
  fi
done
for package in ata ata-sim ata-dbgsym ata-sim-dbgsym; do
  dpkg-deb -c "$(deb_of "$package")" |
    awk -v p="$package" '$2 != "root/root" { print "FAILED: " p ": " $6 " belongs to " $2; bad = 1 }
                         END { exit bad }' || failures=$((failures + 1))
done
dpkg-deb -c "$(deb_of ata-sim)" >"$work/sim-contents"
grep -q ' ./usr/share/ata-sim/au/digit/0.au$' "$work/sim-contents" ||
  fail "ata-sim: no prompts under usr/share/ata-sim/au"
dpkg-deb -x "$(deb_of ata)" "$work/ata"
dpkg-deb -x "$(deb_of ata-dbgsym)" "$work/dbgsym"
for program in usr/sbin/ata usr/bin/syscfg usr/bin/ata-tool; do
  file -b "$work/ata/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
find "$work/dbgsym/usr/lib/debug/.build-id" -name '*.debug' 2>/dev/null | grep -q . ||
  fail "ata-dbgsym holds no debug symbols"
cmp "$(dirname "$0")/../../packaging/syscfg/defaults" "$work/ata/etc/syscfg/defaults" ||
  fail "the factory settings differ from packaging/syscfg/defaults"
dpkg-deb --ctrl-tarfile "$(deb_of ata)" | tar -xf - -C "$work" ./conffiles
for conffile in /etc/default/ata /etc/init.d/ata /etc/syscfg/defaults; do
  grep -qx "$conffile" "$work/conffiles" || fail "$conffile is not a conffile"
done

if command -v lintian >/dev/null; then
  echo "lintian"
  changes="$debs/ata_${version}_${architecture}.changes"
  # Root runs lintian as well (a CI machine); it says so on a line of its own.
  lintian --fail-on error,warning --tag-display-limit 0 "$changes" 2>&1 |
    grep -v '^running with root privileges' >"$work/lintian"
  status=${PIPESTATUS[0]}
  cat "$work/lintian"
  [ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
else
  fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi

end_checks
