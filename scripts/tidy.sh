#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the program's sources
# (builds/desktop), using the compile commands of a build directory; any
# finding is an error. Usage: scripts/tidy.sh [BUILD_DIR]   (default: build,
# configured first when it has no compile commands yet).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "tidy: no clang-tidy; scripts/install-deps.sh installs it" >&2
  exit 2
fi
if [ ! -f "$dir/compile_commands.json" ]; then
  cmake -S . -B "$dir" -G Ninja -DTOVRAN_WERROR=ON >/dev/null
fi

# One clang-tidy per source file, as many at once as there are cores; the
# count of warnings from system headers that each one prints is left out.
status=0
git ls-files -z 'builds/desktop/*.cpp' |
  xargs -0 -P "$(nproc)" -n 1 "$tidy" -p "$dir" --quiet 2>&1 |
  { grep -v -E '^[0-9]+ warnings? generated\.$' || true; } || status=$?
if [ "$status" != 0 ]; then
  echo "tidy: findings above" >&2
  exit 1
fi
echo "tidy: clean"
