#!/usr/bin/env bash
# Runs `tovran-vpn connect` the way a user would, for bench/run.sh: waits
# until the "Tunnel active" line is on the program's standard output, sends
# SIGINT (as Ctrl+C would), reads the closing lines and waits for the exit.
# Exits 0 only when both the report and the closing lines appeared.
#
# usage: connect-wrapper.sh [--naive] BIN API_BASE [RSS_FILE]
#
# The program prints "Tunnel active" a moment before it starts holding
# SIGINT, so a SIGINT sent the instant the line is read can end it outright
# (no closing lines). By default this wrapper therefore waits, after the
# line, until /proc shows the program holding SIGINT (blocked, or already
# waiting in sigtimedwait, during which the kernel shows the waited-for
# signals as unblocked), which takes microseconds. --naive sends SIGINT as
# soon as the line is read.
#
# With RSS_FILE, the program runs under /usr/bin/time, which writes the
# program's peak resident set size in KB to that file.
set -m  # the program gets its own process group and the default SIGINT action
naive=0
if [ "${1:-}" = --naive ]; then
  naive=1
  shift
fi
bin=$1
api=$2
rss=${3:-}
if [ -n "$rss" ]; then
  coproc CONN { exec /usr/bin/time -f %M -o "$rss" "$bin" --api "$api" connect; }
else
  coproc CONN { exec "$bin" --api "$api" connect; }
fi
pid=$CONN_PID
exec {out}<&"${CONN[0]}"

# Waits (bounded) until the program holds SIGINT; true when it does.
wait_for_sigint_held() {
  local prog=$pid child rest key value wchan i
  if [ -n "$rss" ]; then
    # The program is the only child of /usr/bin/time.
    child=
    read -r child rest <"/proc/$pid/task/$pid/children" 2>/dev/null
    [ -n "$child" ] || return 1
    prog=$child
  fi
  for ((i = 0; i < 20000; i++)); do
    wchan=
    read -r wchan <"/proc/$prog/wchan" 2>/dev/null
    [[ $wchan == *sigtimedwait* ]] && return 0
    value=
    while read -r key value rest; do
      [ "$key" = SigBlk: ] && break
    done <"/proc/$prog/status" 2>/dev/null || return 1
    [ -n "$value" ] && (((16#$value) & 2)) && return 0
  done
  return 1
}

active=0
closed=0
while IFS= read -r line <&"$out"; do
  case $line in
    *"Tunnel active"*)
      active=1
      [ "$naive" = 1 ] || wait_for_sigint_held
      # The whole group: /usr/bin/time ignores SIGINT itself, the program does not.
      kill -INT -- "-$pid"
      ;;
    *"Security session closed"*) closed=1 ;;
  esac
done
wait "$pid" 2>/dev/null
[ "$active" = 1 ] && [ "$closed" = 1 ]
