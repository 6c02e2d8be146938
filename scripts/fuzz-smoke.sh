#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined-behaviour sanitizers) and
# runs each one from its seed corpus (fuzz/corpus/<target>) with its dictionary for a fixed
# number of inputs from a fixed seed, so that an outside input that crashes the daemon fails
# CI.  The budget (scripts/fuzz-targets.sh) keeps the whole run to a few minutes on two cores.
# Longer runs by hand, from a copy of the seeds:
#   cp -r fuzz/corpus/gsm_lines /tmp/c && build/fuzz/fuzz/fuzz_gsm_lines \
#       -dict=fuzz/dict/gsm_lines.dict -max_total_time=600 /tmp/c
#
#   scripts/fuzz-smoke.sh            every target
#   ATA_FUZZ_RUNS=N                  inputs of the fast targets (default 100000; a fifth of
#                                    it for the dial plans and the group)
#   ATA_FUZZ_DAEMON_RUNS=N           inputs of the targets that run the daemon (default 1500)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/fuzz-targets.sh

scripts/install-deps.sh native
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  name=${name#fuzz_}
  runs=$(fuzz_smoke_runs "$name")
  mapfile -t options < <(fuzz_options "$name")
  # New inputs go to a copy: the seeds in the tree stay as they are.
  mkdir -p "$work/$name"
  seeds=$(fuzz_seed_dir "$name")
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work/$name"
  echo "fuzz-smoke: $name, $runs inputs"
  # An input that fails is kept as build/fuzz/crash-<name>-... for a rerun by hand.
  if ! "$target" -seed=1 -runs="$runs" "${options[@]}" \
      -artifact_prefix="build/fuzz/crash-$name-" "$work/$name" >"$work/$name.log" 2>&1; then
    echo "fuzz-smoke: FAILED: $name" >&2
    tail -40 "$work/$name.log" >&2
    status=1
  fi
done
exit "$status"
