#!/usr/bin/env bash
# The packages ata and ata-sim unpacked into a scratch folder (no install, nothing of the
# build tree on hand): the unpacked ata-sim finds the unpacked daemon and prompts relative to
# its own folder and runs its demonstration to its end, the star command's caller hearing the
# read-out; without its prompts it says why it cannot lay
# the board out; the unpacked sim-board answers --help and --version.
#
#   sim_unpacked_test.sh DEBS_DIR VERSION
set -uo pipefail

debs=$1 version=$2
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/checks.sh"
skip_without_debian_tools
architecture=$(dpkg --print-architecture)
tree="$work/unpacked"
for package in ata ata-sim; do
  deb="$debs/${package}_${version}_${architecture}.deb"
  [ -f "$deb" ] || { fail "no $deb"; end_checks; }
  dpkg-deb -x "$deb" "$tree"
done
unset ATA_SIM_ATA ATA_SIM_PROMPTS

echo "ata-sim's demonstration runs with the unpacked daemon and prompts (about 75 s)"
status=0
timeout 200 "$tree/usr/bin/ata-sim" --no-colour --root "$work/board" --keep \
  >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/out"; fail "ata-sim exited $status"; }
grep -q "started, pid [0-9]*: $tree/usr/sbin/ata --root $work/board" "$work/out" ||
  fail "ata-sim did not run the unpacked daemon"
grep -q '^  calls: 3 of 3 connected$' "$work/out" || fail "not every call connected"
# The caller of the star command heard the address read out: a second of sound at least.
grep -q "^  audio line 0: .* of audio, [1-9][0-9.]* s of it sound, in $work/board/var/audio/line0.wav$" \
  "$work/out" || fail "line 0's audio has no read-out in it"
cmp "$tree/usr/share/ata-sim/au/digit/7.au" "$work/board/usr/au/digit/7.au" ||
  fail "the board's prompts are not the unpacked ones"
printf '%s\n' "expect registered within 30s" >"$work/script"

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
# In a folder of its own, so that only this run can leave a "--help" behind.
if ! mkdir "$work/cwd" || ! cd "$work/cwd"; then fail "cannot make a working folder"; fi
"$tree/usr/bin/sim-board" --help >"$work/help" 2>&1 || fail "sim-board --help exited non-zero"
grep -q '^usage: sim-board ' "$work/help" || fail "sim-board --help printed no usage"
[ "$("$tree/usr/bin/sim-board" --version 2>&1)" = "sim-board $version" ] ||
  fail "sim-board --version printed '$("$tree/usr/bin/sim-board" --version 2>&1)'"
[ -e ./--help ] && fail "sim-board --help laid a board out under ./--help"

end_checks
