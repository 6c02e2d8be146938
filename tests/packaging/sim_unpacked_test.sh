#!/usr/bin/env bash
# The packages ata and ata-sim unpacked into a scratch folder (no install, nothing of the
# build tree on hand): the unpacked ata-sim finds the unpacked daemon and prompts relative to
# its own folder and runs a script to its end; without its prompts it says why it cannot lay
# the board out; the unpacked sim-board answers --help and --version.
#
#   sim_unpacked_test.sh DEBS_DIR VERSION
set -uo pipefail

debs=$1 version=$2
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/checks.sh"
if ! command -v dpkg-buildpackage >/dev/null; then
  echo "SKIP: the Debian tools are not installed"
  exit 77
fi
architecture=$(dpkg --print-architecture)
tree="$work/unpacked"
for package in ata ata-sim; do
  deb="$debs/${package}_${version}_${architecture}.deb"
  [ -f "$deb" ] || { fail "no $deb"; end_checks; }
  dpkg-deb -x "$deb" "$tree"
done
unset ATA_SIM_ATA ATA_SIM_PROMPTS

echo "ata-sim runs a script with the unpacked daemon and prompts"
printf '%s\n' "expect registered within 30s" "stop" "expect exit 0 within 10s" >"$work/script"
status=0
timeout 120 "$tree/usr/bin/ata-sim" --no-colour --root "$work/board" --keep \
  --script "$work/script" >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/out"; fail "ata-sim exited $status"; }
grep -q "started, pid [0-9]*: $tree/usr/sbin/ata --root $work/board" "$work/out" ||
  fail "ata-sim did not run the unpacked daemon"
grep -q 'expectations: 2 held, 0 failed' "$work/out" || fail "not every expectation held"
cmp "$tree/usr/share/ata-sim/au/digit/7.au" "$work/board/usr/au/digit/7.au" ||
  fail "the board's prompts are not the unpacked ones"

echo "without its prompts it says why it cannot lay the board out"
mv "$tree/usr/share/ata-sim" "$work/prompts-away"
status=0
"$tree/usr/bin/ata-sim" --no-colour --root "$work/board2" --script "$work/script" \
  >"$work/out" 2>&1 || status=$?
cat "$work/out"
[ "$status" -eq 2 ] || fail "ata-sim without prompts exited $status, not 2"
grep -q "cannot lay the simulated board out under $work/board2: no prompts .* $tree/usr/share/ata-sim/au" \
  "$work/out" || fail "the error does not say that the prompts are missing, and where it looked"

echo "sim-board --help and --version"
"$tree/usr/bin/sim-board" --help >"$work/help" 2>&1 || fail "sim-board --help exited non-zero"
grep -q '^usage: sim-board ' "$work/help" || fail "sim-board --help printed no usage"
[ "$("$tree/usr/bin/sim-board" --version 2>&1)" = "sim-board $version" ] ||
  fail "sim-board --version printed '$("$tree/usr/bin/sim-board" --version 2>&1)'"
[ -e "$PWD/--help" ] && fail "sim-board --help laid a board out under ./--help"

end_checks
