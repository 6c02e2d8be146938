#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined-behaviour sanitizers) and
# runs each one for a fixed number of inputs from a fixed seed, so a parser that crashes on
# outside input fails CI.  Longer runs by hand:
#   build/fuzz/fuzz/fuzz_pdu_decode -max_total_time=600 corpus/
#
#   scripts/fuzz-smoke.sh            every target, ATA_FUZZ_RUNS inputs each (default 200000)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${ATA_FUZZ_RUNS:-200000}

scripts/install-deps.sh native
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/$name"
  echo "fuzz-smoke: $name, $runs inputs"
  # An input that fails is kept as build/fuzz/crash-<name>-... for a rerun by hand.
  if ! "$target" -seed=1 -runs="$runs" -artifact_prefix="build/fuzz/crash-$name-" \
      "$work/$name" >"$work/$name.log" 2>&1; then
    echo "fuzz-smoke: FAILED: $name" >&2
    tail -40 "$work/$name.log" >&2
    status=1
  fi
done
exit "$status"
