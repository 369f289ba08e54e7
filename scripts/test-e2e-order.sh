#!/usr/bin/env bash
# Runs the end-to-end tests of a build directory as one process, first in
# their written order and then shuffled, so that no test depends on which
# tests ran before it in the same process (ctest runs each test alone).
# The shuffled run prints its seed; passing it as SEED repeats the order.
# Usage: scripts/test-e2e-order.sh BUILD_DIR [SEED]
#   SEED  the shuffle's seed, 1 to 99999 (default: a random one)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:?usage: scripts/test-e2e-order.sh BUILD_DIR [SEED]}
seed=${2:-$((RANDOM % 99999 + 1))}
binary=$dir/tests/e2e/e2e_test
if [ ! -x "$binary" ]; then
  echo "no end-to-end tests in $dir (tests not built)"
  exit 0
fi

echo "== $binary, whole"
"$binary" --gtest_brief=1
echo "== $binary, whole and shuffled (seed $seed)"
"$binary" --gtest_brief=1 --gtest_shuffle --gtest_random_seed="$seed"
