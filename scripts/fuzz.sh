#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz, then, for each target:
#
#   1. replays every kept input once, each file as it is: the seeds and the
#      fixed findings (fuzz/corpus/<target>), what earlier runs found
#      (build-fuzz/fuzz-corpus/<target>) and earlier failures
#      (build-fuzz/fuzz-artifacts/<target>);
#   2. fuzzes for the given number of seconds with libFuzzer's -seed=SEED,
#      SEED random unless given, and printed, so that a failure can be run
#      again with the same seed.
#
# Usage: scripts/fuzz.sh [SECONDS [SEED [TARGET...]]]
#   SECONDS  per target, a whole number above 0 (default 30)
#   SEED     a whole number from 1 to 4294967295; random when absent
#   TARGET   only these targets (default: all)
#
# With a SEED given, fuzzing starts from the seeds alone, as it does in a
# fresh clone: `scripts/fuzz.sh 20 SEED url_fuzzer` repeats what CI's run
# with that seed did for url_fuzzer. Without one it starts from the seeds
# plus what earlier runs found; new finds are merged into the work corpus,
# never into the repository. A crash or violated property leaves the input
# in build-fuzz/fuzz-artifacts/<target>/ and makes the script exit 1 after
# all targets have run; once fixed, the input becomes a seed of its target
# in fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/fuzz.sh [SECONDS [SEED [TARGET...]]]  (SECONDS a whole number above 0, default 30; SEED from 1 to 4294967295, random by default)"
seconds=${1:-30}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "$usage" >&2
  exit 2
fi
seed_given=0
if [ $# -ge 2 ]; then
  seed=$2
  if ! [[ "$seed" =~ ^[1-9][0-9]{0,9}$ ]] || [ "$seed" -gt 4294967295 ]; then
    echo "$usage" >&2
    exit 2
  fi
  seed_given=1
else
  # libFuzzer takes 0 as "pick one yourself", which could not be repeated.
  seed=$(( ($(od -An -N4 -tu4 /dev/urandom) % 4294967295) + 1 ))
fi

all_targets=(json_records_fuzzer json_pieces_fuzzer session_fuzzer rfc3339_fuzzer flags_fuzzer text_fuzzer
  url_fuzzer answer_body_fuzzer)
targets=("${all_targets[@]}")
if [ $# -ge 3 ]; then
  targets=("${@:3}")
  for t in "${targets[@]}"; do
    if ! printf '%s\n' "${all_targets[@]}" | grep -qxF -- "$t"; then
      echo "fuzz.sh: no fuzz target named '$t'; the targets: ${all_targets[*]}" >&2
      exit 2
    fi
  done
fi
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

again="scripts/fuzz.sh $seconds $seed"
echo "== fuzzing with seed $seed (to run it again: $again)"

# Shows what in a log tells why a run failed.
show_failure() {
  local log=$1
  local pattern='PROPERTY VIOLATED|ERROR: |runtime error|deadly signal'
  if grep -Eq "$pattern" "$log"; then
    grep -E -A12 "$pattern" "$log" | head -n 40 || true
  else
    tail -n 40 "$log"
  fi
  grep -E 'Test unit written to|^Running: ' "$log" | tail -n 5 || true
}

failed=()
summary=()
for t in "${targets[@]}"; do
  bin="$dir/fuzz/$t"
  seeds="fuzz/corpus/$t"
  run="$dir/fuzz-run/$t"           # this run's corpus, starting from the seeds
  work="$dir/fuzz-corpus/$t"       # what earlier runs found
  artifacts="$dir/fuzz-artifacts/$t"
  log="$dir/fuzz-logs/$t.log"
  replay_log="$dir/fuzz-logs/$t.replay.log"
  rm -rf "$run"
  mkdir -p "$run" "$work" "$artifacts" "$(dirname "$log")"
  cp -R "$seeds/." "$run/"
  dict=()
  if [ -f "fuzz/dict/$t.dict" ]; then dict=(-dict="fuzz/dict/$t.dict"); fi

  # Every kept input, each file run once as it is (no mutation).
  kept=$(find "$seeds" "$work" "$artifacts" -type f | wc -l)
  echo "== $t: replaying $kept kept inputs (log: $replay_log)"
  status=0
  find "$seeds" "$work" "$artifacts" -type f -print0 |
    xargs -0 -r "$bin" -timeout=10 >"$replay_log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    summary+=("$t: FAILED replaying a kept input (exit $status); not fuzzed")
    echo "-- $t failed on a kept input; end of its log:"
    show_failure "$replay_log"
    continue
  fi

  corpora=("$run")
  if [ "$seed_given" -eq 0 ]; then corpora+=("$work"); fi
  echo "== $t: fuzzing for ${seconds}s with seed $seed (log: $log)"
  status=0
  "$bin" -seed="$seed" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" ${dict[@]+"${dict[@]}"} "${corpora[@]}" >"$log" 2>&1 || status=$?

  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    summary+=("$t: FAILED (exit $status) after ${execs:-?} executions with seed $seed")
    echo "-- $t failed; end of its log:"
    show_failure "$log"
    echo "-- run it again: $again $t"
    continue
  fi
  # Keep what this run found, minimised, in the work corpus.
  "$bin" -merge=1 "$work" "$run" >>"$log" 2>&1 || echo "-- $t: merging into $work failed (see $log)"
  summary+=("$t: $kept kept inputs replayed; ${execs:-?} executions, ok; work corpus $(find "$work" -type f | wc -l) files")
done

echo
echo "Fuzzing summary (${seconds}s per target, seed $seed):"
printf '  %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed: ${failed[*]}; inputs are in $dir/fuzz-artifacts/<target>/" >&2
  echo "Run it again: $again ${failed[*]}" >&2
  echo "Once fixed, each such input goes into fuzz/corpus/<target>/ as a seed." >&2
  exit 1
fi
