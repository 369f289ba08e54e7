#!/usr/bin/env bash
# The demo service that scripts/run.sh starts ends with the run command,
# however the run command ends: SIGINT, SIGTERM, SIGHUP or SIGKILL sent to
# the script while it waits for the service to come up, to the program once
# it runs (`connect`, waiting for Ctrl+C), or to the whole process group.
# Afterwards no process of that service is left and its port is free. Ctrl+C
# (SIGINT to the group) and SIGTERM still end the program's wait as they do
# without the script: it prints its goodbye and the script's exit status is
# the program's 0.
# The script runs in a copy of the source tree whose build/ holds the built
# program, with stand-ins for cmake and the package installer, and with the
# service behind a small wrapper that writes down its process ID (and, to
# catch the script before the service is up, waits a second) before it
# becomes the service itself.
# Usage: demo_service_lifetime_test.sh SOURCE_DIR PROGRAM DEV_SERVICE
set -u
source_dir=$1
program=$2
dev_service=$3

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/run_tree.sh"
make_run_tree "$work" "$source_dir" "$program"
mkdir "$work/home"
cat >"$work/tree/build/tools/dev_service/tovrane-dev-service" <<WRAPPER
#!/bin/sh
echo \$\$ >"$work/service.pid"
if [ -n "\${TOVRAN_TEST_SERVICE_DELAY:-}" ]; then sleep "\$TOVRAN_TEST_SERVICE_DELAY"; fi
exec "$dev_service" "\$@"
WRAPPER
chmod +x "$work/tree/build/tools/dev_service/tovrane-dev-service"

# Whether process PID is running (a zombie has ended).
running() {
  local state
  state=$(sed -n 's/^[0-9]* (.*) \([A-Z]\) .*/\1/p' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
# Whether something listens on PORT of 127.0.0.1.
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# Waits up to five seconds for COMMAND ARGS to fail.
until_not() {
  local _
  for _ in $(seq 50); do
    "$@" || return 0
    sleep 0.1
  done
  ! "$@"
}
# Waits up to ten seconds for FILE to hold TEXT.
until_holds() {
  local _
  for _ in $(seq 100); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

environment=(env -u TOVRANE_API_URL HOME="$work/home" PATH="$work/bin:$PATH")

# Signed in once, so that `connect` is granted a session and waits.
"$dev_service" >"$work/login-service.txt" 2>&1 </dev/null &
login_service=$!
started+=("$login_service")
if until_holds "$work/login-service.txt" "export TOVRANE_API_URL="; then
  api=$(sed -n 's/^export TOVRANE_API_URL=//p' "$work/login-service.txt")
  "${environment[@]}" "$program" --api "$api" --email demo@tovrane.test --pass demo login \
    >"$work/login.txt" 2>&1 </dev/null || fail "login failed:"$'\n'"$(cat "$work/login.txt")"
else
  fail "the demo service did not start for the login:"$'\n'"$(cat "$work/login-service.txt")"
fi
kill "$login_service"
wait "$login_service"

# Each case: the signal, and whom it is sent to: the script while the
# service is still starting ("script"), the program waiting in connect
# ("program"), or the process group of both ("group").
cases=()
for sig in INT TERM HUP KILL; do
  for target in script program group; do cases+=("$sig $target"); done
done
for c in "${cases[@]}"; do
  read -r sig target <<<"$c"
  rm -f "$work/service.pid" "$work/out" "$work/err"
  delay=
  if [ "$target" = script ]; then delay=1; fi
  # A session of its own: the script's process ID is its process group's.
  (cd "$work/tree" && exec "${environment[@]}" TOVRAN_TEST_SERVICE_DELAY="$delay" \
    setsid scripts/run.sh connect >"$work/out" 2>"$work/err" </dev/null) &
  run=$!
  started+=("$run")
  label="SIG$sig to the $target"
  if ! until_holds "$work/service.pid" ""; then
    fail "$label: the service was never started:"$'\n'"$(cat "$work/err")"
    continue
  fi
  service=$(cat "$work/service.pid")
  started+=("$service")
  port=
  if [ "$target" != script ]; then
    if ! until_holds "$work/out" "Tunnel active."; then
      fail "$label: connect did not wait:"$'\n'"$(cat "$work/err" "$work/out")"
      continue
    fi
    port=$(sed -n 's/.* on the demo service at http:\/\/127\.0\.0\.1:\([0-9]*\)\/api .*/\1/p' "$work/err")
    listening "$port" || fail "$label: nothing listens on the demo service's port $port"
  fi
  case $target in
    script | program) kill -"$sig" "$run" ;;
    group) kill -"$sig" -- "-$run" ;;
  esac
  if ! until_not running "$run"; then
    fail "$label: the run command is still running"
    kill -KILL "$run"
  fi
  # (The braces keep the shell's own note of a job killed by a signal out
  # of the output.)
  { wait "$run"; } 2>/dev/null
  status=$?
  # (Stopped at once, or, when the script ended before the service was up,
  # the service starts a second late and sees that its parent has gone.)
  until_not running "$service" || fail "$label: the demo service (process $service) still runs"
  if [ -n "$port" ]; then
    until_not listening "$port" || fail "$label: port $port is still held"
  fi
  if [ "$target" != script ] && { [ "$sig" = INT ] || [ "$sig" = TERM ]; }; then
    [ "$status" -eq 0 ] || fail "$label: exit status $status, not the program's 0"
    grep -qF "Disconnecting from [in-mum-01]" "$work/out" ||
      fail "$label: the program did not end its wait itself:"$'\n'"$(cat "$work/out")"
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "the demo service ends with the run command, whichever signal ends it and whoever gets it"
