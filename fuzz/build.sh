#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang++ >/dev/null || { apt-get update -qq && apt-get install -y --no-install-recommends clang libclang-rt-dev; }
out=build-fuzz
mkdir -p "$out/obj"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -Isrc -DFIXORA_VERSION=\"fuzz\")
objs=()
for src in src/frame/*.cpp src/serial/*.cpp src/nmea/*.cpp src/gnss/*.cpp src/timezone/*.cpp src/receiver/*.cpp \
           src/measure/{LinkHealth,FixStatistics,Statistics,Ttff,ViewSampling}.cpp src/ubx/*.cpp src/session/*.cpp \
           src/cli/*.cpp src/ntrip/Ntrip.cpp; do
  [ -e "$src" ] || continue
  obj="$out/obj/$(echo "$src" | tr / _).o"
  if [ ! -e "$obj" ] || [ "$src" -nt "$obj" ]; then clang++ "${flags[@]}" -c "$src" -o "$obj"; fi
  objs+=("$obj")
done
for target in fuzz/fuzz_*.cpp; do
  name=$(basename "$target" .cpp)
  clang++ "${flags[@]}" -fsanitize=fuzzer "$target" "${objs[@]}" -o "$out/$name"
  echo "built $out/$name"
done
