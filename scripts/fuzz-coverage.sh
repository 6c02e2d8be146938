#!/usr/bin/env bash
# What the fuzz targets reach: builds them with line coverage (preset fuzz-coverage: clang,
# no sanitizers), runs each from a copy of its seed corpus with its dictionary for RUNS inputs
# (default 2000; a target that runs the whole daemon takes a few milliseconds an input),
# merges their profiles and prints the line coverage of every source file of src/, one line
# per file, "PATH COVERED/LINES PERCENT%", then the total of those files last.  Exits non-zero
# when a target cannot run or no coverage could be read.
#
#   scripts/fuzz-coverage.sh [RUNS]
#   ATA_FUZZ_COVERAGE_JOBS=N      targets run side by side (default: half the processors)
#   ATA_FUZZ_COVERAGE_KEEP=DIR    keeps the merged profile as DIR/fuzz.profdata, for
#                                 llvm-cov-14 show -instr-profile DIR/fuzz.profdata
#                                 build/fuzz-coverage/fuzz/fuzz_daemon src/channel/idle_state.cpp
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/fuzz-targets.sh
runs=${1:-2000}
jobs=${ATA_FUZZ_COVERAGE_JOBS:-$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))}

if ! command -v llvm-cov-14 >/dev/null || ! command -v llvm-profdata-14 >/dev/null; then
  scripts/install-deps.sh native
fi
cmake --preset fuzz-coverage >/dev/null
cmake --build --preset fuzz-coverage -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run_target NAME: one target's inputs, its profile in $work/NAME.profraw.
run_target() {
  local name=$1 options
  mapfile -t options < <(fuzz_options "$name")
  mkdir -p "$work/$name"
  local seeds
  seeds=$(fuzz_seed_dir "$name")
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work/$name"
  if ! LLVM_PROFILE_FILE="$work/$name.profraw" "build/fuzz-coverage/fuzz/fuzz_$name" -seed=1 \
      -runs="$runs" "${options[@]}" "$work/$name" >"$work/$name.log" 2>&1; then
    echo "fuzz-coverage: $name failed:" >&2
    tail -20 "$work/$name.log" >&2
    return 1
  fi
}

targets=()
for target in build/fuzz-coverage/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$(basename "$target")")
done
[ "${#targets[@]}" -gt 0 ] || { echo "fuzz-coverage: no fuzz targets built" >&2; exit 1; }

status=0
running=0
for target in "${targets[@]}"; do
  run_target "${target#fuzz_}" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
[ "$status" -eq 0 ] || exit 1

llvm-profdata-14 merge -sparse "$work"/*.profraw -o "$work/merged.profdata"
if [ -n "${ATA_FUZZ_COVERAGE_KEEP:-}" ]; then
  mkdir -p "$ATA_FUZZ_COVERAGE_KEEP"
  cp "$work/merged.profdata" "$ATA_FUZZ_COVERAGE_KEEP/fuzz.profdata"
fi
objects=()
for target in "${targets[@]}"; do
  objects+=(-object "build/fuzz-coverage/fuzz/$target")
done
# The report's columns: file, regions (3), functions (3), lines: count, missed, cover, ...
llvm-cov-14 report -instr-profile "$work/merged.profdata" "${objects[@]:1}" \
    >"$work/report.txt"
awk '
  $1 ~ /^src\// && $8 > 0 {
    covered = $8 - $9
    printf "%s %d/%d %.1f%%\n", $1, covered, $8, 100 * covered / $8
    all += $8
    hit += covered
  }
  END {
    if (all == 0) exit 1
    printf "total %d/%d %.1f%%\n", hit, all, 100 * hit / all
  }' "$work/report.txt" || { echo "fuzz-coverage: no coverage of src/ read" >&2; exit 1; }
