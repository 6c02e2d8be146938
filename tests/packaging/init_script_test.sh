#!/usr/bin/env bash
# The init script's start, stop, restart, force-reload and status, run by one kind of start-stop-daemon:
#
#   init_script_test.sh busybox|host SCRIPT
#
# busybox: BusyBox's shell and applets (the board's); host: /bin/sh and the system's
# start-stop-daemon.  The daemon is a stand-in: the sleep program.  Exits 77 (skipped) when
# that kind is not installed.
set -uo pipefail

kind=$1
script=$2
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/checks.sh"
trap 'kill -KILL $(cat "$work/pid" 2>/dev/null) 2>/dev/null; rm -rf "$work"' EXIT

case "$kind" in
  busybox)
    if ! command -v busybox >/dev/null; then
      echo "SKIP: busybox is not installed"
      exit 77
    fi
    mkdir "$work/bin"
    busybox --install -s "$work/bin"
    shell=(busybox sh)
    PATH="$work/bin:$PATH"
    ;;
  host)
    PATH="$PATH:/usr/sbin:/sbin"
    if ! command -v start-stop-daemon >/dev/null; then
      echo "SKIP: no start-stop-daemon on this system"
      exit 77
    fi
    shell=(/bin/sh)
    ;;
  *)
    echo "unknown kind '$kind'" >&2
    exit 2
    ;;
esac

export ATA_DEFAULTS="$work/no-defaults" ATA_PIDFILE="$work/pid" ATA_ARGS=600 ATA_STOP_TIMEOUT=1
export ATA_DAEMON
ATA_DAEMON=$(type -P sleep)

# run ACTION EXPECTED_STATUS: runs the script and checks its exit status.
run() {
  local status=0
  "${shell[@]}" "$script" "$1" >"$work/out" 2>&1 || status=$?
  sed 's/^/    /' "$work/out"
  [ "$status" -eq "$2" ] || fail "$1 exited $status, not $2"
}

# 0 when process $1 is alive (a zombie counts as ended).
alive() {
  [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat"
}

pid_of_daemon() {
  cat "$ATA_PIDFILE" 2>/dev/null
}

echo "not started"
run status 3

echo "start: the daemon runs in the background under its pid file"
run start 0
run status 0
first=$(pid_of_daemon)
if [ -z "$first" ] || ! alive "$first"; then
  fail "no live daemon behind the pid file ('$first')"
elif [ "$(readlink "/proc/$first/exe")" != "$(readlink -f "$ATA_DAEMON")" ]; then
  fail "pid $first is not the daemon"
fi

echo "start while running keeps the running daemon"
run start 0
[ "$(pid_of_daemon)" = "$first" ] || fail "a second start replaced pid $first"

echo "restart"
run restart 0
second=$(pid_of_daemon)
if [ -z "$second" ] || [ "$second" = "$first" ] || ! alive "$second"; then
  fail "restart left pid '$second'"
fi
alive "$first" && fail "restart left the first daemon $first running"

echo "force-reload restarts it too (the daemon has no reload of its own)"
run force-reload 0
third=$(pid_of_daemon)
if [ -z "$third" ] || [ "$third" = "$second" ] || ! alive "$third"; then
  fail "force-reload left pid '$third'"
fi
alive "$second" && fail "force-reload left the daemon $second running"
second=$third

echo "stop"
run stop 0
alive "$second" && fail "stop left pid $second running"
[ -e "$ATA_PIDFILE" ] && fail "stop left the pid file"
run status 3
run stop 0

echo "a pid file naming another process: not ata, and stop leaves that process alone"
echo $$ >"$ATA_PIDFILE"
run status 1
run stop 0
[ -e "$ATA_PIDFILE" ] && fail "stop left the stale pid file"

echo "a daemon that ends at once: start fails"
ATA_DAEMON=$(type -P false) run start 1
[ -e "$ATA_PIDFILE" ] && fail "a failed start left its pid file"
run status 3

echo "a daemon that ignores SIGTERM is killed after ATA_STOP_TIMEOUT seconds"
(
  trap '' TERM
  run start 0
)
stubborn=$(pid_of_daemon)
run stop 0
[ -n "$stubborn" ] && alive "$stubborn" && fail "stop left the daemon $stubborn that ignores SIGTERM"
grep -q 'killing it' "$work/out" || fail "stop did not say that it killed the daemon"

echo "an unknown action"
run reload 2

end_checks
