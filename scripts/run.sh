#!/usr/bin/env bash
# Installs what the build needs, builds tovran-vpn and runs it with the
# given arguments (by default: the server list).
#   scripts/run.sh               # tovran-vpn servers
#   scripts/run.sh --api http://127.0.0.1:8080/api status
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
cmake -S . -B build -G Ninja -DTOVRAN_BUILD_TESTS=OFF >/dev/null
cmake --build build --target tovran-vpn >/dev/null
if [ $# -eq 0 ]; then set -- servers; fi
exec ./build/builds/desktop/tovran-vpn "$@"
