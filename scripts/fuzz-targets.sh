# shellcheck shell=bash
# The fuzz targets' options, sourced by scripts/fuzz-smoke.sh and scripts/fuzz-coverage.sh.
#
#   fuzz_options NAME     the libFuzzer options of target fuzz_NAME: its dictionary and, for an
#                         input with a fixed bound, -max_len
#   fuzz_smoke_runs NAME  the inputs a smoke run gives it: the targets that run the whole
#                         daemon take about 10 ms an input, the dial plans (the store) and
#                         the group about a millisecond, the others microseconds
#   fuzz_seed_dir NAME    its seed corpus (an empty folder for a target without seeds)

FUZZ_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

fuzz_options() {
  local name=$1 options=()
  [ -f "$FUZZ_SOURCE_DIR/fuzz/dict/$name.dict" ] &&
    options+=("-dict=$FUZZ_SOURCE_DIR/fuzz/dict/$name.dict")
  case "$name" in
    ui_message) options+=(-max_len=513) ;;  # one datagram: the buffer and one octet over
    pdu_decode) options+=(-max_len=1025) ;;  # the job octet and one line of the module
    dialplan) options+=(-max_len=4400) ;;  # the job octet, a digit map file over its 4095 octets
    group_datagram) options+=(-max_len=4096) ;;
    *) options+=(-max_len=8192) ;;  # records: several datagrams, lines and frames
  esac
  printf '%s\n' "${options[@]}"
}

fuzz_smoke_runs() {
  case "$1" in
    ui_message | pdu_decode) echo "${ATA_FUZZ_RUNS:-100000}" ;;
    dialplan | group_datagram) echo $((${ATA_FUZZ_RUNS:-100000} / 5)) ;;
    *) echo "${ATA_FUZZ_DAEMON_RUNS:-1500}" ;;
  esac
}

fuzz_seed_dir() {
  echo "$FUZZ_SOURCE_DIR/fuzz/corpus/$1"
}
