#!/usr/bin/env bash
# Installs what the build needs, builds tovran-vpn and every test, and runs
# them. It fails when a test fails, and also when no test ran at all.
#   scripts/test.sh [--sanitize] [REGEX]
#   --sanitize  build in build-asan with AddressSanitizer and
#               UndefinedBehaviorSanitizer and run the same tests there.
#   REGEX       run only the tests whose names match it (ctest -R).
# The tests are switched on whatever an earlier configuration of the build
# directory chose (scripts/run.sh builds in build/ too).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
flags=(-DTOVRAN_WERROR=ON -DTOVRAN_BUILD_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags+=(-DTOVRAN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  shift
fi
select=()
if [ $# -gt 0 ]; then select=(-R "$1"); fi

# Each stage line ends in one parenthesis: how long the stage takes on two
# cores (measured from a fresh clone in a fresh root:
# scripts/fresh-root-check.sh --cores 0,1 test sanitize; update the figures
# after measuring again).
stage() { printf '==> [%s/4] %s (%s)\n' "$1" "$2" "$3" >&2; }

stage 1 "Installing the Debian packages that building, running and the tests need" \
  "20 to 30 s on a fresh machine near its mirror, under a second when they are there"
scripts/install-deps.sh run package test
stage 2 "Configuring $dir/ with the tests" "about a second"
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
stage 3 "Building tovran-vpn, its tests and the demo service" \
  "about 2 min on two cores the first time, 1.5 min with --sanitize; one changed expected screen: about 30 s"
cmake --build "$dir"
stage 4 "Running the tests" "about 75 s on two cores, 95 s with --sanitize"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$(nproc)" "${select[@]}"
