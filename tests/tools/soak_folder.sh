#!/usr/bin/env bash
# fixora-soak works in a fresh folder of its own: a folder planted under the
# name it would have had with a predictable name, holding a link to someone
# else's file, is neither used nor written through.
#   soak_folder.sh FIXORA-SOAK
set -u
soak=$1
export TMPDIR
TMPDIR=$(mktemp -d)
trap 'rm -rf "$TMPDIR"' EXIT
victim=$TMPDIR/victim
echo "not yours" >"$victim"

# exec keeps the shell's pid, so the folder is planted under the soak's pid.
QT_QPA_PLATFORM=offscreen timeout 120 bash -c '
  mkdir "$TMPDIR/fixora-soak-$$" && ln -s "$1" "$TMPDIR/fixora-soak-$$/soak.txt" &&
  exec "$2" 3' _ "$victim" "$soak" >"$TMPDIR/out" 2>&1
status=$?
failures=0
[ "$status" -eq 0 ] || { echo "FAIL: fixora-soak exits $status: $(cat "$TMPDIR/out")"; failures=1; }
[ "$(cat "$victim")" = "not yours" ] || { echo "FAIL: written through the planted link"; failures=1; }
left=$(find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'fixora-soak-*' | wc -l)
[ "$left" -eq 1 ] || { echo "FAIL: $left soak folders left, not just the planted one"; failures=1; }
[ "$failures" -eq 0 ] && echo "fixora-soak used a folder of its own"
