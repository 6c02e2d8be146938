#!/usr/bin/env bash
# A long run of every fuzz target under the address and undefined-behaviour sanitizers: RUNS
# inputs per target (default 1000000), shared out among JOBS processes of it (default 1) that
# start from copies of its seed corpus with seeds of their own, so that a target that runs
# the whole daemon (about 10 ms an input) gets its inputs in hours on a machine with cores to
# spare.  The fast targets run in one process each.  Prints one line per target, and exits
# non-zero when any process found a fault (its input is kept as OUT/crash-NAME-...).
#
#   scripts/fuzz-long.sh [RUNS] [JOBS]
#   ATA_FUZZ_BIN=DIR     the targets (default build/fuzz/fuzz, built here when it is that)
#   ATA_FUZZ_OUT=DIR     logs, corpora and failing inputs (default a new folder under /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/fuzz-targets.sh

runs=${1:-1000000}
jobs=${2:-1}
bin=${ATA_FUZZ_BIN:-build/fuzz/fuzz}
if [ -z "${ATA_FUZZ_BIN:-}" ]; then
  scripts/install-deps.sh native
  cmake --preset fuzz
  cmake --build --preset fuzz -j "$(nproc)"
fi
out=${ATA_FUZZ_OUT:-$(mktemp -d /tmp/ata-fuzz-long-XXXXXX)}
mkdir -p "$out"
echo "fuzz-long: $runs inputs per target, logs in $out"

# The targets that run the daemon share their inputs out among JOBS processes.
processes_of() {
  case "$1" in
    ui_message | pdu_decode | dialplan | group_datagram) echo 1 ;;
    *) echo "$jobs" ;;
  esac
}

pids=()
names=()
for target in "$bin"/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] || continue
  name=$(basename "$target")
  name=${name#fuzz_}
  mapfile -t options < <(fuzz_options "$name")
  count=$(processes_of "$name")
  for ((job = 1; job <= count; ++job)); do
    share=$((runs / count + (job <= runs % count ? 1 : 0)))
    corpus="$out/$name.$job"
    mkdir -p "$corpus"
    seeds=$(fuzz_seed_dir "$name")
    [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"
    nice -n 10 "$target" -seed="$job" -runs="$share" "${options[@]}" \
      -artifact_prefix="$out/crash-$name-" "$corpus" >"$out/$name.$job.log" 2>&1 &
    pids+=($!)
    names+=("$name.$job")
  done
done

status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz-long: ${names[$i]}: clean, $(grep -o 'Done [0-9]* runs' "$out/${names[$i]}.log")"
  else
    echo "fuzz-long: FAILED: ${names[$i]} (see $out/${names[$i]}.log)" >&2
    status=1
  fi
done
exit "$status"
