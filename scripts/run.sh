#!/usr/bin/env bash
# Installs what building and running need, builds tovran-vpn and runs it with
# the given arguments (by default: the server list). What the script itself
# says goes to standard error; standard output is the program's alone, and
# its exit status is the program's.
#   scripts/run.sh                                   # tovran-vpn servers, on the demo service
#   scripts/run.sh --api http://127.0.0.1:8080/api status
# With no API base given (no --api before the command word, TOVRANE_API_URL
# unset or empty), it starts the demo service (tovrane-dev-service) on a free
# port of 127.0.0.1 for this run, points the program at the address the
# service prints, and stops the service when the script ends, however it
# ends. Given an API base, it runs the program against that one.
# It builds in build/, with the compile settings scripts/test.sh uses there
# (warnings as errors included), so that whichever of the two runs second
# rebuilds nothing the first built. It leaves the directory's test setting
# as it finds it: off in a build/ it configures first, since the tests need
# packages the run command does not install.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage line ends in one parenthesis: how long the stage takes on two
# cores (measured from a fresh clone in a fresh root:
# scripts/fresh-root-check.sh --cores 0,1 run; update the figures after
# measuring again).
stage() { printf '==> [%s/4] %s (%s)\n' "$1" "$2" "$3" >&2; }

if [ $# -eq 0 ]; then set -- servers; fi

# Whether the command line names an API base: an --api flag with a value,
# before the command word (after it, a flag is an argument like any other).
names_api() {
  while [ $# -gt 0 ]; do
    case $1 in
      -api | --api) [ -n "${2:-}" ] && return 0; shift ;;
      -api=?* | --api=?*) return 0 ;;
      -email | --email | -pass | --pass | -proto | --proto) shift ;;
      --) return 1 ;;
      -*) ;;
      *) return 1 ;;
    esac
    [ $# -gt 0 ] && shift
  done
  return 1
}
demo=true
if [ -n "${TOVRANE_API_URL:-}" ] || names_api "$@"; then demo=false; fi

stage 1 "Installing the Debian packages that building and running need" \
  "9 s on a fresh machine near its mirror, under a second when they are there"
scripts/install-deps.sh run >&2
stage 2 "Configuring build/" "about a second"
cmake -S . -B build -G Ninja -DTOVRAN_WERROR=ON -DTOVRAN_DEV_SERVICE=ON >/dev/null
targets=(tovran-vpn)
if $demo; then targets+=(tovrane-dev-service); fi
stage 3 "Building ${targets[*]}" \
  "about 20 s on two cores the first time, none after scripts/test.sh, seconds after a small change"
cmake --build build --target "${targets[@]}" >&2

program=./build/builds/desktop/tovran-vpn
if ! $demo; then
  stage 4 "Running tovran-vpn $*" "the API base given"
  exec "$program" "$@"
fi

# The demo service, in a session of its own, so that Ctrl+C and a hang-up
# of the terminal reach the program alone. It stops when this process ends,
# however it ends (SIGKILL included): the kernel tells it when its parent is
# gone, and its parent is this script, which the program replaces. If this
# script ends before the service is up, the service sees that at start and
# does not stay.
lines=$(mktemp)
trap 'rm -f "$lines"' EXIT
for sig in INT TERM HUP; do trap 'rm -f "$lines"; trap - '$sig' EXIT; kill -'$sig' $$' "$sig"; done
setsid ./build/tools/dev_service/tovrane-dev-service --stop-with-parent $$ >"$lines" 2>&1 </dev/null &
service=$!
# Its second line names the address it listens on.
api=
for _ in $(seq 100); do
  api=$(sed -n 's/^export TOVRANE_API_URL=//p' "$lines")
  if [ -n "$api" ] || ! kill -0 "$service" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$api" ]; then
  echo "run.sh: the demo service did not start; it printed:" >&2
  cat "$lines" >&2
  kill "$service" 2>/dev/null || true
  exit 1
fi
rm -f "$lines"
trap - EXIT INT TERM HUP
stage 4 "Running tovran-vpn $* on the demo service at $api" \
  "stopped when the program ends; give --api URL or TOVRANE_API_URL for another service"
export TOVRANE_API_URL=$api
exec "$program" "$@"
