#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz, and runs each one for the
# given number of seconds.  Usage: scripts/fuzz.sh [seconds-per-target]
#
# Each target starts from a fresh copy of its seeds (fuzz/corpus/<target>)
# plus the work corpus of earlier runs (build-fuzz/fuzz-corpus/<target>);
# new finds are merged into the work corpus, never into the repository.
# A crash or violated property leaves the input in
# build-fuzz/fuzz-artifacts/<target>/ and makes the script exit 1 after
# all targets have run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [seconds-per-target]  (a whole number above 0; default 30)" >&2
  exit 2
fi

targets=(json_records_fuzzer json_pieces_fuzzer session_fuzzer rfc3339_fuzzer flags_fuzzer text_fuzzer
  url_fuzzer answer_body_fuzzer)
dir=build-fuzz

if ! grep -Eq '^[[:space:]]*add_subdirectory\(fuzz\)' CMakeLists.txt; then
  echo "fuzz.sh: CMakeLists.txt does not add the fuzz directory; it needs" >&2
  echo '  option(TOVRAN_FUZZ "Build the libFuzzer targets in fuzz/ (clang only)" OFF)' >&2
  echo '  if(TOVRAN_FUZZ) add_subdirectory(fuzz) endif()' >&2
  exit 2
fi

# clang with its libFuzzer and sanitizer runtimes: compile and link a
# trivial target to be sure.
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
can_fuzz() {
  command -v clang >/dev/null && command -v clang++ >/dev/null &&
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
      clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o "$probe/probe" 2>/dev/null
}
if ! can_fuzz; then
  echo "fuzz.sh: installing clang and its runtimes" >&2
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    clang libclang-rt-14-dev
  can_fuzz || { echo "fuzz.sh: clang++ -fsanitize=fuzzer still does not link" >&2; exit 1; }
fi
scripts/install-deps.sh

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja \
  -DTOVRAN_FUZZ=ON -DTOVRAN_SANITIZE=ON -DTOVRAN_WERROR=ON -DTOVRAN_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' "$dir/CMakeCache.txt"; then
  echo "fuzz.sh: $dir was configured with another compiler; remove it and run again" >&2
  exit 2
fi
cmake --build "$dir" --target tovran_fuzz

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
summary=()
for t in "${targets[@]}"; do
  bin="$dir/fuzz/$t"
  seeds="fuzz/corpus/$t"
  run="$dir/fuzz-run/$t"           # this run's corpus, starting from the seeds
  work="$dir/fuzz-corpus/$t"       # what earlier runs found
  artifacts="$dir/fuzz-artifacts/$t"
  log="$dir/fuzz-logs/$t.log"
  rm -rf "$run"
  mkdir -p "$run" "$work" "$artifacts" "$(dirname "$log")"
  cp -R "$seeds/." "$run/"
  dict=()
  if [ -f "fuzz/dict/$t.dict" ]; then dict=(-dict="fuzz/dict/$t.dict"); fi

  echo "== $t: fuzzing for ${seconds}s (log: $log)"
  status=0
  "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    ${dict[@]+"${dict[@]}"} "$run" "$work" >"$log" 2>&1 || status=$?

  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    summary+=("$t: FAILED (exit $status) after ${execs:-?} executions")
    echo "-- $t failed; end of its log:"
    pattern='PROPERTY VIOLATED|ERROR: |runtime error|deadly signal'
    if grep -Eq "$pattern" "$log"; then
      grep -E -A12 "$pattern" "$log" | head -n 40 || true
    else
      tail -n 40 "$log"
    fi
    grep -E 'Test unit written to' "$log" || true
    continue
  fi
  # Keep what this run found, minimised, in the work corpus.
  "$bin" -merge=1 "$work" "$run" >>"$log" 2>&1 || echo "-- $t: merging into $work failed (see $log)"
  summary+=("$t: ${execs:-?} executions, ok; work corpus $(find "$work" -type f | wc -l) files")
done

echo
echo "Fuzzing summary (${seconds}s per target):"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed: ${failed[*]}; inputs are in $dir/fuzz-artifacts/<target>/" >&2
  exit 1
fi
