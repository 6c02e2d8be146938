#!/usr/bin/env bash
# sim-board as a person uses it: --help and --version print and lay nothing out, a usage
# error exits 2, each line of standard input is a step of ata-sim's script language shown on
# the timeline (the steps about a daemon of its own refused, a line that is no step
# reported), and Ctrl-C ends it with the summary of the calls.
#
#   sim_board_test.sh SIM_BOARD VERSION
set -uo pipefail

sim_board=$1 version=$2
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/../packaging/checks.sh"

cd "$work" || exit 1
"$sim_board" --help >help 2>&1 || fail "--help exited non-zero"
grep -q '^usage: sim-board ' help || fail "--help printed no usage"
[ "$("$sim_board" --version)" = "sim-board $version" ] || fail "--version printed '$("$sim_board" --version)'"
[ -e ./--help ] && fail "--help laid a board out under ./--help"
for arguments in "" "--fly DIR" "DIR 9" "DIR 1 more"; do
  status=0
  # shellcheck disable=SC2086  # the arguments as words
  "$sim_board" $arguments </dev/null >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "sim-board $arguments exited $status, not 2"
done

# The commands, then Ctrl-C once they have run.
{
  printf '%s\n' "say by hand" "voip send 0 RSIP" "gsm ring 5551234" "fly" "stop" \
    "expect exit 0" "voip keys 0 12" "store GSM_BAND DCS_MODE"
  sleep 2
} | "$sim_board" --no-colour "$work/board" 1 >out 2>&1 &
board=$!
sleep 3
kill -INT "$board" 2>/dev/null
status=0
wait "$board" || status=$?
cat out
[ "$status" -eq 0 ] || fail "sim-board ended with $status after SIGINT"
expect_line() {
  grep -q -e "$1" out || fail "no timeline line like '$1'"
}
expect_line "^sim-board: 1 line(s) under $work/board; start: ata --root $work/board$"
expect_line '  sim      == by hand ==$'
expect_line '  VoIP  L0 agent> RSIP$'
expect_line '  GSM      gsm> RING$'
expect_line '  GSM      gsm> +CLIP: "5551234",145'
expect_line "  sim      FAIL  'fly' is no step"
expect_line "FAIL  'stop': sim-board does not run the daemon"
expect_line "FAIL  'expect exit 0 within 5s': sim-board does not run the daemon"
expect_line '  VoIP  L0 agent> DTMF 1$'
expect_line '  VoIP  L0 agent> DTMF 2$'
expect_line '  store    GSM_BAND=DCS_MODE$'
expect_line '^  calls: 0 of 1 connected$'
[ -p "$work/board/etc/ipin" ] || fail "no control pipe under the board"
[ -f "$work/board/usr/au/busy.au" ] || fail "no prompts under the board"

end_checks
