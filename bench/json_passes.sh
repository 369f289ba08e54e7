#!/usr/bin/env bash
# Builds bench/json_passes.cpp with the JSON sources (optimised as the
# default RelWithDebInfo build is, -O2) and prints its table: the readings
# of a 100,000-server answer and of hostile 64 MiB answers, their processor
# times and peak memory. simdjson's DOM parse is added as a reference when
# libsimdjson-dev is installed (the program itself does not use it).
# Usage: bench/json_passes.sh   (JSON_PASSES_RUNS=n: runs per case, default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
extra=()
if [ -f /usr/include/simdjson.h ]; then extra=(-DTOVRAN_BENCH_SIMDJSON -lsimdjson); fi
g++ -std=c++20 -O2 -DNDEBUG -Ibuilds/desktop -I"$out" \
  bench/json_passes.cpp builds/desktop/json/*.cpp builds/desktop/common/text.cpp \
  -l:libutf8proc.a "${extra[@]}" -o "$out/json_passes"
"$out/json_passes"
