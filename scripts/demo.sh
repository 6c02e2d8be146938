#!/usr/bin/env bash
# The demonstration: `ata` against the simulated board, with a live timeline.
#
#   scripts/demo.sh [-j N] [ATA-SIM OPTIONS]     for example --lines 4, --keep, --script FILE
#
# The build uses N jobs: -j N, else CMAKE_BUILD_PARALLEL_LEVEL, else one per processor.
#
# On a fresh Debian 12 machine it first installs what is missing (scripts/install-deps.sh:
# root, or sudo, is needed only when something is missing), then builds the daemon and the
# simulator alone (the release build in build/default; no tests), and runs ata-sim's built-in
# demonstration: start-up to registered, a GSM call forwarded to VoIP and answered, a VoIP
# call dialled out over GSM, an INFO SMS answered, a GSM caller who hears the gateway's
# address read out.  Each line's audio is written to
# build/default/demo-audio/.  The exit status is ata-sim's: 0 when every expectation held.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
if [ "${1:-}" = "-j" ] && [ "$#" -ge 2 ]; then
  jobs=$2
  shift 2
fi

scripts/install-deps.sh native >&2
echo "demo: building ata and ata-sim" >&2
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" --target ata ata-sim >/dev/null
exec "build/$preset/sim/ata-sim" --audio-dir "build/$preset/demo-audio" "$@"
