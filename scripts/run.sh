#!/usr/bin/env bash
# Installs what the build needs, builds tovran-vpn and runs it with the
# given arguments (by default: the server list). What the script itself
# says goes to standard error; standard output is the program's alone.
#   scripts/run.sh               # tovran-vpn servers
#   scripts/run.sh --api http://127.0.0.1:8080/api status
# It builds only the program, in build/, with the compile settings
# scripts/test.sh uses there (warnings as errors included), so that whichever
# of the two runs second rebuilds nothing the first built. It leaves the
# directory's test setting as it finds it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage line ends in one parenthesis: how long the stage takes on two
# cores (measured from a fresh clone; update the figures after measuring
# again).
stage() { printf '==> [%s/3] %s (%s)\n' "$1" "$2" "$3" >&2; }

stage 1 "Installing the Debian packages the build needs" \
  "1 to 2 min on a fresh machine, under a second when they are there"
scripts/install-deps.sh >&2
stage 2 "Configuring build/" "about a second"
cmake -S . -B build -G Ninja -DTOVRAN_WERROR=ON >/dev/null
stage 3 "Building tovran-vpn" \
  "20 to 45 s on two cores the first time, none after scripts/test.sh, seconds after a small change"
cmake --build build --target tovran-vpn >&2
if [ $# -eq 0 ]; then set -- servers; fi
exec ./build/builds/desktop/tovran-vpn "$@"
