#!/usr/bin/env bash
# Three gateways of one group, each an `ata` process on its own simulated board, in network
# namespaces joined by a bridge: gateway 1 is the group server, gateways 2 and 3 are members
# (GSM numbers 1002 and 1003).  The members find the server by their Discovery broadcasts,
# report their idle lines, and the server tells its GSM module to forward its calls to one of
# them ("AT+CCFC=0,3,...", seen in the server's log of the commands it writes).
#
#   group_three_gateways.sh ATA ATA_SIM SYSCFG
#
# ATA_SIM plays the board of one gateway and runs ATA on it (`ATA_SIM --root DIR --ata ATA
# --script FILE`); its script waits for the registration and then lets the gateway run; the
# daemon's log is DIR/var/log/ata.log.  Exit status 77 (the test is skipped) with its reason
# when a program is not built or network namespaces cannot be made (they need root and
# `ip netns`).
set -euo pipefail
ata=${1:?ata program} sim=${2:?ata-sim program} syscfg=${3:?syscfg program}
limit_s=${ATA_E2E_LIMIT_S:-120}  # longest wait for the exchange; it takes about a minute

skip() { echo "SKIPPED: $*"; exit 77; }
[ -z "${ATA_TEST_EMULATOR:-}" ] || skip "the gateways run the board's programs as processes of their own"
for program in "$ata" "$sim" "$syscfg"; do
  [ -x "$program" ] || skip "$program is not built"
done
[ "$(id -u)" = 0 ] || skip "network namespaces need root"
command -v ip >/dev/null || skip "no ip command"
tag="atag$$"
ip netns add "$tag-probe" 2>/dev/null || skip "ip netns cannot make a namespace here"
ip netns del "$tag-probe"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for n in 1 2 3 br; do ip netns del "$tag-$n" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The bridge lives in a namespace of its own; each gateway has one link to it.
ip netns add "$tag-br"
ip netns exec "$tag-br" ip link add br0 type bridge
ip netns exec "$tag-br" ip link set br0 up
for n in 1 2 3; do
  ns="$tag-$n"
  ip netns add "$ns"
  ip link add "v$$g$n" type veth peer name "v$$b$n"
  ip link set "v$$g$n" netns "$ns"
  ip link set "v$$b$n" netns "$tag-br"
  ip netns exec "$tag-br" ip link set "v$$b$n" master br0 up
  ip netns exec "$ns" ip link set lo up
  ip netns exec "$ns" ip link set "v$$g$n" name eth0
  ip netns exec "$ns" ip addr add "10.77.0.$n/24" brd 10.77.0.255 dev eth0
  ip netns exec "$ns" ip link set eth0 up
done

# Every gateway: registered, the daemon logs the commands it writes to its module, and runs on.
cat >"$work/gateway.script" <<'SCRIPT'
expect registered within 30s
pipe GSM_DEBUG
wait 10m
SCRIPT

# Gateway n: its root, its settings, its board and its daemon (log in DIR/var/log/ata.log).
start_gateway() {
  local n=$1 root="$work/gw$1"
  shift
  mkdir -p "$root"
  "$syscfg" --root "$root" set TELPORT 1 >/dev/null
  while [ $# -gt 0 ]; do "$syscfg" --root "$root" set "$1" "$2" >/dev/null; shift 2; done
  # ata-sim ends its daemon in order when the clean-up ends it.
  ip netns exec "$tag-$n" "$sim" --root "$root" --ata "$ata" --script "$work/gateway.script" \
    --no-colour --audio-dir "$root/audio" -- --log-level 4 >"$root/sim.log" 2>&1 &
  pids+=($!)
}

start_gateway 1 GROUP_MODE SVR GSM_NUMBER 1001
start_gateway 2 GROUP_MODE CLI GSM_NUMBER 1002
start_gateway 3 GROUP_MODE CLI GSM_NUMBER 1003

log="$work/gw1/var/log/ata.log"
deadline=$((SECONDS + limit_s))
until grep -q 'num=1002 state=0' "$log" && grep -q 'num=1003 state=0' "$log" &&
    grep -Eq 'AT\+CCFC=0,3,"100[23]"' "$log"; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "FAILED: within ${limit_s} s the server did not hear both members and forward" >&2
    for n in 1 2 3; do echo "--- gateway $n" >&2; tail -20 "$work/gw$n/var/log/ata.log" >&2; done
    exit 1
  fi
  sleep 0.5
done
echo "the server forwards to $(grep -Eo 'AT\+CCFC=0,3,"100[23]"' "$log" | head -1)"
