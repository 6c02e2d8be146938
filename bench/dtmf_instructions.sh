#!/usr/bin/env bash
# The DTMF detector's cost in instructions per second of audio, as valgrind's callgrind counts
# them for `ata-tool dtmf detect --gap 60` on two tapes of the same audio (keys of the whole
# keypad with silence between, A-law): (instructions for 600 s - instructions for 20 s) / 580,
# so that start-up and the end cancel out.  Both forms of the resonators (scalar, the board's,
# and vector where this processor has it) and, as the reference measured in the same run,
# spandsp's DTMF receiver over the same tapes (bench/spandsp_dtmf_detect.cpp).
#
#   bench/dtmf_instructions.sh [BUILD_DIR]   default build/default (configured if missing)
#
# Prints the counts and the figures; builds ata-tool, dtmf_tape and spandsp_dtmf_detect
# first.  Needs valgrind and libspandsp-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}

command -v valgrind >/dev/null || { echo "dtmf_instructions: valgrind is missing" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset default >/dev/null
fi
cmake --build "$build" --target ata-tool dtmf_tape spandsp_dtmf_detect -j "${ATA_JOBS:-8}" \
  >/dev/null || { echo "dtmf_instructions: cannot build (libspandsp-dev?)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
short=20
long=600
"$build/bench/dtmf_tape" $short "$tmp/tape$short.alaw"
"$build/bench/dtmf_tape" $long "$tmp/tape$long.alaw"

count() {  # SECONDS COMMAND...: the instructions for the tape of SECONDS
  local seconds=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" "$tmp/tape$seconds.alaw" \
    >"$tmp/out.txt" 2>"$tmp/valgrind.txt" || { echo "dtmf_instructions: $* failed" >&2; exit 1; }
  sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$tmp/valgrind.txt"
}

measure() {  # NAME COMMAND...: prints the figure of NAME; its value in $figure
  local name=$1
  shift
  local short_count long_count
  short_count=$(count $short "$@")
  long_count=$(count $long "$@")
  if [ -z "$short_count" ] || [ -z "$long_count" ]; then
    echo "dtmf_instructions: no count from valgrind" >&2
    exit 1
  fi
  figure=$(((long_count - short_count) / (long - short)))
  echo "$name: $short_count instructions for $short s, $long_count for $long s ($(grep -c '^key ' "$tmp/out.txt" || true) keys): $figure per second of audio"
}

tool=$build/tools/ata-tool/ata-tool
measure "spandsp's receiver" "$build/bench/spandsp_dtmf_detect"
reference=$figure
measure "scalar form" "$tool" dtmf detect --gap 60 --lanes scalar
echo "  $(awk -v a="$figure" -v b="$reference" 'BEGIN { printf "%.2f", a / b }')x spandsp"
if "$tool" dtmf detect --lanes vector "$tmp/tape$short.alaw" >/dev/null 2>&1; then
  measure "vector form" "$tool" dtmf detect --gap 60 --lanes vector
  echo "  $(awk -v a="$figure" -v b="$reference" 'BEGIN { printf "%.2f", a / b }')x spandsp"
fi
