#!/usr/bin/env bash
# Runs every benchmark of the release build and prints the README's table of figures, each
# with its goal and, where one exists, the reference measured in the same run.
#
#   scripts/bench.sh [--quick] [BUILD_DIR]   default build/default (configured if missing)
#
# --quick runs every benchmark briefly (a few seconds each: the smoke of .ci/run); its figures
# mean nothing, but a benchmark that cannot do its work still fails the script.  The full run
# takes about 8 minutes.  Needs strace and valgrind; spandsp's receiver (libspandsp-dev) is the
# reference of the DTMF figures.  The sizes of the board's programs come from build/armhf
# when a board build exists there.
#
# Exits non-zero when a benchmark fails or a figure cannot be measured.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi
build=${1:-build/default}
jobs=${ATA_JOBS:-$(nproc)}

fail() {
  echo "bench: FAILED: $1" >&2
  exit 1
}

for tool in strace valgrind callgrind_annotate; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh)"
done
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset default >/dev/null
fi
cmake --build "$build" -j "$jobs" --target ata ata-tool syscfg dtmf_tape bench_daemon_process \
  bench_daemon_calls >/dev/null
for target in bench_dtmf bench_audio_pump bench_datalist spandsp_dtmf_detect; do
  cmake --build "$build" -j "$jobs" --target "$target" >/dev/null ||
    fail "$target cannot be built (Google Benchmark and libspandsp-dev: scripts/install-deps.sh)"
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# run NAME COMMAND...: runs a benchmark into $out/NAME.txt; its failure fails the script.
run() {
  local name=$1
  shift
  echo "bench: $name" >&2
  local rc=0
  "$@" >"$out/$name.txt" 2>"$out/$name.err" || rc=$?
  if [ "$rc" -ne 0 ]; then
    cat "$out/$name.txt" "$out/$name.err" >&2
    fail "$name (exit $rc)"
  fi
}

# first_match FILE SED-EXPRESSION: the first line's match, or fails.
first_match() {
  local found
  found=$(sed -n "$2" "$1" | head -n 1)
  [ -n "$found" ] || fail "no figure in $(basename "$1") for $2"
  echo "$found"
}

if [ "$quick" -eq 1 ]; then
  process_args=(--starts 2 --settle-seconds 0 --idle-seconds 2 --pump-seconds 2)
  calls=11
  tape_short=20
  tape_long=40
  gbench_args=(--benchmark_min_time=0.01)
else
  process_args=(--starts 20 --settle-seconds 50 --idle-seconds 60 --pump-seconds 20)
  calls=10000
  tape_short=20
  tape_long=600
  gbench_args=()
fi

# The group tests' fixed UDP ports: the daemon's group server binds one, so the benchmarks of
# the whole daemon run in a network namespace of their own where one can be made.
isolated=()
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null &&
  unshare -n true 2>/dev/null; then
  isolated=(unshare -n sh -c 'ip link set lo up 2>/dev/null; exec "$@"' sh)
fi

run process "${isolated[@]}" "$build/bench/bench_daemon_process" "${process_args[@]}"
run calls "${isolated[@]}" "$build/bench/bench_daemon_calls" "$calls"

# A call's instructions and the status file's share of them: callgrind over the calls only.
run calls_callgrind "${isolated[@]}" valgrind --tool=callgrind \
  --callgrind-out-file="$out/calls.cg" --toggle-collect='*one_call*' \
  "$build/bench/bench_daemon_calls" 11
callgrind_annotate --inclusive=yes --threshold=100 "$out/calls.cg" >"$out/calls_annotated.txt"
call_total=$(sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' "$out/calls_annotated.txt" | tr -d ,)
# share PATTERN: the largest inclusive count of the functions whose lines match, in percent
# of the call's instructions.
share() {
  awk -v total="$call_total" -v pattern="$1" '
    $0 ~ pattern { n = $1; gsub(",", "", n); if (n + 0 > top) top = n + 0 }
    END { if (total > 0) printf "%.1f", 100 * top / total; else print "?" }' \
    "$out/calls_annotated.txt"
}
status_share=$(share 'daemon/status_[a-z_]*[.]cpp:')
# The formatting alone: the text made from the values looked at (its cached parts included).
format_share=$(share 'daemon/status_format[.]cpp:StatusTextCache::format[(]')

# DTMF: instructions per second of audio, as bench/dtmf_instructions.sh counts them.
"$build/bench/dtmf_tape" "$tape_short" "$out/short.alaw"
"$build/bench/dtmf_tape" "$tape_long" "$out/long.alaw"
instructions() {  # COMMAND... FILE: the instructions callgrind counts
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$out/valgrind.txt" ||
    fail "$* under valgrind"
  sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$out/valgrind.txt"
}
per_audio_second() {  # COMMAND...: per second of audio, the short tape's cost taken off
  local short long
  short=$(instructions "$@" "$out/short.alaw")
  long=$(instructions "$@" "$out/long.alaw")
  if [ -z "$short" ] || [ -z "$long" ]; then fail "no count from valgrind for $*"; fi
  echo $(((long - short) / (tape_long - tape_short)))
}
echo "bench: dtmf" >&2
tool=$build/tools/ata-tool/ata-tool
dtmf_scalar=$(per_audio_second "$tool" dtmf detect --gap 60 --lanes scalar)
if "$tool" dtmf detect --lanes vector "$out/short.alaw" >/dev/null 2>&1; then
  dtmf_vector=$(per_audio_second "$tool" dtmf detect --gap 60 --lanes vector)
else
  dtmf_vector=""
fi
dtmf_reference=$(per_audio_second "$build/bench/spandsp_dtmf_detect")

run gbench_dtmf "$build/bench/bench_dtmf" "${gbench_args[@]}"
run gbench_pump "$build/bench/bench_audio_pump" "${gbench_args[@]}"
run gbench_datalist "$build/bench/bench_datalist" "${gbench_args[@]}"

p=$out/process.txt
c=$out/calls.txt
startup=$(first_match "$p" 's/^start-up to the event loop.*: median \([0-9.]*\) ms, min \([0-9.]*\), max \([0-9.]*\)$/\1 ms (\2 to \3)/p')
syscalls=$(first_match "$p" 's/^start-up system calls.*: \([0-9]*\)$/\1/p')
rss=$(first_match "$p" 's/^idle after start-up: RssAnon \([0-9]*\) kB.*/\1 kB/p')
idle_seconds=$(first_match "$p" 's/^idle \([0-9]*\) s: .* wake-ups.*/\1/p')
wakeups=$(first_match "$p" 's/^idle [0-9]* s: \([0-9]*\) wake-ups.*/\1/p')
epoll_waits=$(first_match "$p" 's/^idle [0-9]* s under strace: \([0-9]*\) epoll_wait calls: \([0-9]*\) ended at a timer.s deadline, \([0-9]*\) by input (\([0-9]*\) of them.*/\1 epoll_wait calls: \2 at a timer'"'"'s deadline, \3 by input, \4 of them the module'"'"'s answers/p')
status_writes=$(first_match "$p" 's/^idle [0-9]* s: the status file written \([0-9]*\) times$/\1/p')
pump_process=$(first_match "$p" 's/^pump in the process: \([0-9]*\) us .*/\1/p')
pump_floor=$(first_match "$p" 's/^floor of this machine: .*: \([0-9]*\) us of CPU a second (the wake-ups alone: \([0-9]*\) us)$/\1 us, of which the wake-ups alone \2 us/p')
moments=$(first_match "$c" 's/^idle 60 s: the daemon runs at \([0-9]*\) moments.*/\1/p')
per_call=$(first_match "$c" 's/^calls: [0-9]*; the daemon.s heap allocations per call \([0-9.]*\).*/\1/p')
heap_ten=$(first_match "$c" 's/^daemon.s live heap after 10 calls: \(.*\)$/\1/p')
heap_all=$(first_match "$c" "s/^daemon.s live heap after $calls calls: \\(.*\\)\$/\\1/p")
pump_bench=$(first_match "$out/gbench_pump.txt" 's/^BM_PumpTick\/1 .*per_line_second=\([0-9.]*[mun]*s\).*/\1/p')

ratio() {  # A B: A / B with two decimals
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "?" }'
}
sizes="no board build in build/armhf"
if [ -x build/armhf/daemon/ata ]; then
  sizes=""
  for program in daemon/ata tools/syscfg/syscfg tools/ata-tool/ata-tool; do
    [ -f "build/armhf/$program" ] || continue
    sizes+="$(basename "$program") $(stat -c %s "build/armhf/$program") B, "
  done
  sizes=${sizes%, }
fi
vector_row="no vector form on this processor"
if [ -n "$dtmf_vector" ]; then
  vector_row="$dtmf_vector ($(ratio "$dtmf_vector" "$dtmf_reference")x spandsp)"
fi

[ "$quick" -eq 1 ] && echo "(quick run: the figures below mean nothing)"
cat <<EOF
| figure | goal | measured |
| --- | --- | --- |
| stripped armhf programs | | $sizes |
| private memory of the idle daemon with 8 lines (RssAnon) | under 1 MB | $rss |
| start-up to the first wait of the loop, 8 lines | median under 2 ms | median $startup |
| system calls from the exec to the first wait of the loop | under 300 | $syscalls |
| wake-ups of the idle daemon over $idle_seconds s (voluntary context switches) | at most 125 a minute | $wakeups ($epoll_waits; on virtual time $moments moments a minute) |
| status file writes of the idle daemon over $idle_seconds s | none | $status_writes |
| the status file's work (looking, formatting, writing) in a call's instructions, on the virtual clock's 1 ms turns | | $status_share% |
| formatting the status file, in a call's instructions | under 5% | $format_share% |
| heap allocations of the daemon per call | | $per_call |
| the daemon's live heap after 10 and after $calls calls | equal | $heap_ten; $heap_all |
| DTMF, scalar form (the board's), instructions per second of audio | at most 0.5x spandsp | $dtmf_scalar ($(ratio "$dtmf_scalar" "$dtmf_reference")x spandsp) |
| DTMF, vector form (AVX2) | | $vector_row |
| DTMF, spandsp's receiver (the reference, same run) | | $dtmf_reference |
| playback pump, CPU per second of playback of one line, in the process | within 3x of bench_audio_pump | $pump_process us ($(ratio "$pump_process" "${pump_bench%us}")x; this machine's floor for a process waking every 40 ms and sending 4 frames: $pump_floor) |
| playback pump in bench_audio_pump (in-process, virtual time) | | $pump_bench |
EOF
