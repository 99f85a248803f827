#!/usr/bin/env bash
# fixora-sim --replay streams the capture: its peak memory with a 32 MB
# capture is that with a small one, give or take a few MB.
#   sim_replay_memory.sh FIXORA-SIM
set -u
sim=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

epoch=$'$GPRMC,120000.000,A,4807.038,N,01131.000,E,0.0,0.0,010125,,*00\r\n$GPGGA,120000.000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*00\r'
yes "$epoch" | head -c 32M >"$work/big.nmea"
head -c 4096 "$work/big.nmea" >"$work/small.nmea"

# peak_kib CAPTURE: the receiver's peak resident memory once it runs.
peak_kib() {
  "$sim" --ports-dir "$work/ports" --com 9 --replay "$1" >"$work/ready" 2>"$work/err" &
  pid=$!
  for _ in $(seq 600); do
    grep -q '^COM9 ' "$work/ready" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep 1  # a few epochs of replay
  awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}

small=$(peak_kib "$work/small.nmea")
big=$(peak_kib "$work/big.nmea")
echo "peak resident memory: $small KiB with 4 KB, $big KiB with 32 MB"
if [ "$small" -eq 0 ] || [ "$big" -eq 0 ]; then
  echo "FAIL: the receiver did not run: $(cat "$work/err")"
  exit 1
fi
[ $((big - small)) -lt 8192 ] || { echo "FAIL: the capture is held in memory"; exit 1; }
