#!/usr/bin/env bash
# cpack makes the .deb of the board's tree: its name, its control fields (the architecture
# of the programs inside it, the libraries it depends on, the init script kept as a
# configuration file) and its contents, owned by root.
#
#   deb_test.sh BUILD_DIR HAS_ATA HAS_SIM VERSION CPACK
#
# Exits 77 (skipped) when dpkg-deb is not installed.
set -uo pipefail

build=$1 has_ata=$2 has_sim=$3 version=$4 cpack=$5
if ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: dpkg-deb is not installed"
  exit 77
fi
# shellcheck source=tests/packaging/layout.sh
source "$(dirname "$0")/layout.sh"
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/checks.sh"

# The Debian name of the programs' architecture, from syscfg's ELF header.
architecture_of() {
  case "$(file -b "$1")" in
    *"ELF 32-bit LSB"*", ARM, EABI5"*) echo armhf ;;
    *"ELF 64-bit LSB"*", ARM aarch64"*) echo arm64 ;;
    *"ELF 64-bit LSB"*", x86-64"*) echo amd64 ;;
    *"ELF 32-bit LSB"*", Intel 80386"*) echo i386 ;;
    *) dpkg --print-architecture ;;
  esac
}

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/log" 2>&1; then
  cat "$work/log"
  echo "FAILED: cpack"
  exit 1
fi
architecture=$(architecture_of "$build/tools/syscfg/syscfg")
deb="$work/ata_${version}_${architecture}.deb"
if [ ! -f "$deb" ]; then
  echo "FAILED: no $(basename "$deb"); cpack made: $(cd "$work" && ls -- *.deb 2>/dev/null)"
  exit 1
fi
echo "made $(basename "$deb")"

echo "control fields"
field() {
  dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = ata ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$architecture" ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
for library in libc6 libsqlite3-0 libstdc++6; do
  [[ ", $depends," == *", $library"[,\ ]* ]] || fail "Depends '$depends' lacks $library"
done
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
dpkg-deb --ctrl-tarfile "$deb" | tar -xf - -C "$work" ./conffiles 2>/dev/null
grep -qx /etc/init.d/ata "$work/conffiles" 2>/dev/null || fail "/etc/init.d/ata is not a conffile"

echo "contents"
dpkg-deb -c "$deb" >"$work/contents"
listed() {
  awk '{ path = $6; sub("^\\./", "", path); sub("/$", "", path); if (path == "") next
         mode = substr($1, 1, 1) == "d" ? "d" : $1; print mode " " path }' "$work/contents" |
    sort -k2
}
if ! diff <(expected_layout "$has_ata" "$has_sim") <(listed) >"$work/diff"; then
  fail "the package's files differ from the board's tree (< expected, > in the .deb):"
  cat "$work/diff"
fi
awk '$2 != "root/root" { print "FAILED: " $6 " belongs to " $2; bad = 1 } END { exit bad }' \
  "$work/contents" || failures=$((failures + 1))

end_checks
