#!/usr/bin/env bash
# Installs the Debian 12 packages of the purposes named, as listed in
# scripts/debian-packages.txt, and nothing else. Run as root (or through
# sudo, which it uses when not run as root). Safe to run again: it installs
# only what is missing.
#   scripts/install-deps.sh [PURPOSE...]          (run, package, test, manual, ci; default: run)
#   scripts/install-deps.sh --list [PURPOSE...]   prints the packages, installs nothing
set -euo pipefail
cd "$(dirname "$0")/.."

list_only=false
if [ "${1:-}" = --list ]; then
  list_only=true
  shift
fi
if [ $# -eq 0 ]; then set -- run; fi
known=" $(awk '!/^#/ && NF >= 2 { print $2 }' scripts/debian-packages.txt | sort -u | tr '\n' ' ')"
for purpose in "$@"; do
  if [[ "$known" != *" $purpose "* ]]; then
    echo "install-deps.sh: no purpose named $purpose (known:$known)" >&2
    exit 2
  fi
done

mapfile -t packages < <(awk -v wanted=" $* " '!/^#/ && NF >= 2 && index(wanted, " " $2 " ") { print $1 }' \
  scripts/debian-packages.txt)
if $list_only; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The servers' packages (test) start their system services on installation
# on most machines. The tests never use them (each test starts its own copy
# on free ports); stop them and keep them from starting at boot.
services=()
for s in nginx squid tinyproxy; do
  if [[ " ${missing[*]} " == *" $s "* ]]; then services+=("$s"); fi
done
if [ ${#services[@]} -gt 0 ]; then
  if command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
    "${sudo_cmd[@]}" systemctl disable --now "${services[@]}" >/dev/null 2>&1 || true
  else
    for s in "${services[@]}"; do
      "${sudo_cmd[@]}" service "$s" stop >/dev/null 2>&1 || true
    done
  fi
fi
