#!/usr/bin/env bash
# scripts/run with no display says so in one line and exits non-zero, instead
# of aborting inside the window toolkit. Runs a copy of the script whose build
# steps are stubbed and whose build folder holds the built programs.
#   run_without_display.sh SOURCE-DIR FIXORA FIXORA-SIM
set -u
source_dir=$1 fixora=$2 sim=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/tree/build" "$work/bin"
cp "$source_dir/scripts/run" "$work/tree/scripts/run"
printf '#!/bin/sh\nexit 0\n' >"$work/tree/scripts/setup-deps"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/tree/scripts/setup-deps" "$work/bin/cmake"
ln -s "$fixora" "$work/tree/build/fixora"
ln -s "$sim" "$work/tree/build/fixora-sim"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$work/bin:$PATH" \
  TMPDIR="$work" timeout 60 "$work/tree/scripts/run" >"$work/out" 2>&1
status=$?
lines=$(grep -c '' "$work/out")
if [ "$status" -eq 0 ] || [ "$status" -ge 124 ] || [ "$lines" -ne 1 ] ||
  ! grep -q 'needs a display.*QT_QPA_PLATFORM=offscreen' "$work/out"; then
  echo "FAIL: exit $status, $lines lines:"
  cat "$work/out"
  exit 1
fi
echo "scripts/run without a display: $(cat "$work/out")"
