#!/usr/bin/env bash
# Runs a command in a network namespace of its own whose only interface is
# loopback (127.0.0.1, ::1), so that anything it tries to look up or reach
# elsewhere fails at once instead of leaving the machine. Needs root (or
# sudo) for unshare, and ip (iproute2) to bring loopback up.
#   scripts/loopback-only.sh COMMAND [ARG...]
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: scripts/loopback-only.sh COMMAND [ARG...]" >&2
  exit 2
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo --preserve-env); fi
# Inside, as the caller again when sudo was needed.
inner='ip link set lo up && exec "$@"'
if [ ${#sudo_cmd[@]} -gt 0 ]; then
  inner="ip link set lo up && exec setpriv --reuid=$(id -u) --regid=$(id -g) --init-groups \"\$@\""
fi
exec "${sudo_cmd[@]}" unshare --net -- sh -c "$inner" sh "$@"
