#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for SECONDS each, starting from
# the committed seeds; new inputs go to build-fuzz/corpus, crashes to
# build-fuzz/findings.
# Usage: fuzz/run.sh SECONDS [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
fuzz/build.sh >/dev/null
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(cd build-fuzz && ls fuzz_* | grep -v '\.'))
mkdir -p build-fuzz/findings
for t in "${targets[@]}"; do
  work=build-fuzz/corpus/$t
  mkdir -p "$work"
  seeds=fuzz/seeds/$t
  [ -d "$seeds" ] || seeds=""
  echo "== $t for ${seconds}s"
  build-fuzz/"$t" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
    -artifact_prefix=build-fuzz/findings/"$t"- "$work" $seeds 2>&1 | \
    grep -E 'stat::number_of_executed_units|stat::peak_rss|ERROR|SUMMARY|Done' || true
done
