#!/usr/bin/env bash
# The DTMF detector's cost in instructions per second of audio, as valgrind's callgrind counts
# them for `ata-tool dtmf detect --gap 60` on two tapes of the same audio (keys of the whole
# keypad with silence between, A-law): (instructions for 600 s - instructions for 20 s) / 580,
# so that start-up and the end cancel out.
#
#   bench/dtmf_instructions.sh [BUILD_DIR]   default build/default (configured if missing)
#
# Prints the two counts and the figure; builds ata-tool and dtmf_tape first.  Needs valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}

command -v valgrind >/dev/null || { echo "dtmf_instructions: valgrind is missing" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset default >/dev/null
fi
cmake --build "$build" --target ata-tool dtmf_tape -j "${ATA_JOBS:-8}" >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
short=20
long=600

count() {
  "$build/bench/dtmf_tape" "$1" "$tmp/tape$1.alaw"
  valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$build/tools/ata-tool/ata-tool" dtmf detect --gap 60 "$tmp/tape$1.alaw" \
    >"$tmp/out$1.txt" 2>"$tmp/valgrind$1.txt"
  sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$tmp/valgrind$1.txt"
}

short_count=$(count $short)
long_count=$(count $long)
[ -n "$short_count" ] && [ -n "$long_count" ] || { echo "dtmf_instructions: no count from valgrind" >&2; exit 1; }
keys=$(grep -c '^key ' "$tmp/out$long.txt" || true)
echo "tape of $short s: $short_count instructions"
echo "tape of $long s: $long_count instructions ($keys keys)"
echo "per second of audio: $(( (long_count - short_count) / (long - short) )) instructions"
