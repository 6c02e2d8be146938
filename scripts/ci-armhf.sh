#!/usr/bin/env bash
# The board build: installs the armhf toolchain when it is missing, cross-compiles the whole
# tree with the armhf preset, checks the board programs (32-bit ARM, stripped, no library
# beyond those the board carries, syscfg working under the emulator), runs every test
# under qemu user-mode emulation, then builds the board's Debian packages (dpkg-buildpackage
# -aarmhf) and has lintian look at them.
#
#   scripts/ci-armhf.sh              all of it
#   ATA_JOBS=N scripts/ci-armhf.sh   build and test with N jobs (default: the number of
#                                    processors)
#
# A test that the emulator cannot run skips itself with its reason; the reasons are listed
# after the test run.
set -euo pipefail

cd "$(dirname "$0")/.."
build=build/armhf
jobs=${ATA_JOBS:-$(nproc)}

say() {
  echo "ci-armhf: $*"
}
fail() {
  echo "ci-armhf: FAILED: $*" >&2
  exit 1
}

say "installing what the board build needs"
scripts/install-deps.sh armhf || fail "scripts/install-deps.sh armhf"

say "configuring"
cmake --preset armhf || fail "cmake --preset armhf"
say "building with $jobs jobs"
cmake --build --preset armhf -j "$jobs" || fail "cmake --build --preset armhf"

# The emulator command the toolchain chose, as words.
emulator_list=$(sed -n 's/^ATA_ARMHF_EMULATOR:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$emulator_list" ] || fail "no emulator in $build/CMakeCache.txt"
IFS=';' read -r -a emulator <<<"$emulator_list"

# The libraries a board program may need: the C and C++ runtimes and SQLite.
allowed_libraries='^(libc\.so\.6|libm\.so\.6|libstdc\+\+\.so\.6|libgcc_s\.so\.1|ld-linux-armhf\.so\.3|libsqlite3\.so\.0)$'

check_program() {
  local path=$1 description needed
  [ -x "$path" ] || fail "$path was not built"
  description=$(file -b "$path")
  say "$path: $description"
  [[ $description == *"ELF 32-bit LSB"*"ARM, EABI5"* ]] || fail "$path is not a 32-bit ARM program"
  [[ $description == *", stripped"* ]] || fail "$path is not stripped"
  needed=$(readelf -d "$path" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  say "$path needs: ${needed//$'\n'/ }"
  for library in $needed; do
    [[ $library =~ $allowed_libraries ]] || fail "$path needs $library, which the board does not carry"
  done
}

check_program "$build/tools/syscfg/syscfg"
check_program "$build/tools/ata-tool/ata-tool"
check_program "$build/daemon/ata"

say "syscfg under the emulator"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
syscfg=("${emulator[@]}" "$build/tools/syscfg/syscfg" --root "$root")
"${syscfg[@]}" set board.check "armhf value" || fail "syscfg set"
value=$("${syscfg[@]}" get board.check) || fail "syscfg get of a key just set"
[ "$value" = "armhf value" ] || fail "syscfg get printed '$value', not 'armhf value'"
rc=0
"${syscfg[@]}" get board.absent >/dev/null || rc=$?
[ "$rc" -eq 1 ] || fail "syscfg get of an absent key exited $rc, not 1"

say "running the tests under emulation with $jobs jobs"
rc=0
ctest --preset armhf -j "$jobs" || rc=$?

# A test that the emulator cannot run skips itself with its reason: list them all.
log="$build/Testing/Temporary/LastTest.log"
if [ -f "$log" ] && grep -q ': Skipped$' "$log"; then
  say "skipped under emulation:"
  awk '/^\[ RUN      \] / { name = $4 } /: Skipped$/ { getline reason; print "  " name ": " reason }' "$log"
fi
[ "$rc" -eq 0 ] || fail "ctest --preset armhf"

# ---- the board's Debian packages ----
say "building the armhf packages (dpkg-buildpackage -aarmhf)"
CMAKE_BUILD_PARALLEL_LEVEL="$jobs" tests/packaging/build_debs.sh . build/debs-armhf armhf ||
  fail "dpkg-buildpackage -aarmhf"
lintian --fail-on error,warning build/debs-armhf/ata_*_armhf.changes ||
  fail "lintian on the armhf packages"
