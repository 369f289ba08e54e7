#!/usr/bin/env bash
# Installs what the build needs, builds tovran-vpn and its tests, and runs
# every test; then the end-to-end tests once more as one process, whole and
# shuffled (scripts/test-e2e-order.sh).  Usage: scripts/test.sh [--sanitize]
#   --sanitize  build in build-asan with AddressSanitizer and
#               UndefinedBehaviorSanitizer and run the same tests there.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
flags=(-DTOVRAN_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags+=(-DTOVRAN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi

scripts/install-deps.sh
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
# The end-to-end tests once more as one process, in order and shuffled.
scripts/test-e2e-order.sh "$dir"
