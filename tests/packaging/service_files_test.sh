#!/usr/bin/env bash
# The systemd unit passes systemd's own check, and the init script is plain POSIX sh that
# BusyBox's shell reads (shellcheck, then each available shell's syntax check).
#
#   service_files_test.sh UNIT INIT_SCRIPT
#
# A checker that is not installed is passed over and named; exits 77 (skipped) when none is.
set -uo pipefail

unit=$1 script=$2
# shellcheck source=tests/packaging/checks.sh
source "$(dirname "$0")/checks.sh"
ran=0

if command -v systemd-analyze >/dev/null; then
  ran=$((ran + 1))
  echo "systemd-analyze verify"
  # The daemon need not be installed on the machine that runs the check: that one complaint
  # is expected, every other line is a fault of the unit.
  systemd-analyze --man=no verify "$unit" >"$work/verify" 2>&1
  if grep -v 'Command /usr/sbin/ata is not executable' "$work/verify" >"$work/faults"; then
    fail "systemd-analyze verify:"
    cat "$work/faults"
  fi
else
  echo "passed over: systemd-analyze is not installed"
fi

if command -v shellcheck >/dev/null; then
  ran=$((ran + 1))
  echo "shellcheck"
  shellcheck -s sh "$script" || fail "shellcheck"
else
  echo "passed over: shellcheck is not installed"
fi

for shell in dash "busybox sh"; do
  if command -v "${shell%% *}" >/dev/null; then
    ran=$((ran + 1))
    echo "$shell -n"
    $shell -n "$script" || fail "$shell cannot read the init script"
  else
    echo "passed over: ${shell%% *} is not installed"
  fi
done

if [ "$ran" -eq 0 ]; then
  echo "SKIP: no checker is installed"
  exit 77
fi
end_checks
