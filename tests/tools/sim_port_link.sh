#!/usr/bin/env bash
# fixora-sim leaves the user's own port links alone: it refuses a comN that
# exists, and at its end removes its link only while it still points to its pty.
#   sim_port_link.sh FIXORA-SIM
set -u
sim=$1
ports=$(mktemp -d)
trap 'rm -rf "$ports"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

ln -s /dev/ttyUSB0 "$ports/com1"
timeout 20 "$sim" --ports-dir "$ports" --com 1 >"$ports/out" 2>"$ports/err"
status=$?
[ "$status" -eq 1 ] || fail "a taken com1 exits $status, not 1"
grep -q "com1: it exists and points to /dev/ttyUSB0; .*--com" "$ports/err" ||
  fail "the refusal does not name the link, its target and --com: $(cat "$ports/err")"
[ "$(readlink "$ports/com1")" = /dev/ttyUSB0 ] || fail "the user's com1 was changed"

# start_sim COM: runs the receiver in the background until it reports ready.
start_sim() {
  "$sim" --ports-dir "$ports" --com "$1" >"$ports/ready" 2>"$ports/err" &
  pid=$!
  for _ in $(seq 200); do
    grep -q "^COM$1 " "$ports/ready" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "fixora-sim --com $1 did not start: $(cat "$ports/err")"
  return 1
}

if start_sim 2; then
  [ -L "$ports/com2" ] || fail "no com2 link while running"
  kill -TERM "$pid"
  wait "$pid"
  [ -e "$ports/com2" ] || [ -L "$ports/com2" ] && fail "its own com2 was left behind"
fi
if start_sim 3; then
  ln -sfn /dev/ttyACM0 "$ports/com3"  # the user relinks it meanwhile
  kill -TERM "$pid"
  wait "$pid"
  [ "$(readlink "$ports/com3")" = /dev/ttyACM0 ] || fail "a relinked com3 was removed"
fi

[ "$failures" -eq 0 ] || exit 1
echo "fixora-sim leaves other links alone"
