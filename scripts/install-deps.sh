#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing tovran-vpn need.
# Run as root (or through sudo). Safe to run again.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  libcurl4-openssl-dev   # HTTP and TLS
  rapidjson-dev          # JSON syntax (header-only)
  libutf8proc-dev        # Unicode case tables
  # tests
  libgtest-dev           # unit and end-to-end test framework
  libcpp-httplib-dev     # fake account service in the end-to-end tests
  zlib1g-dev             # gzip bodies served by the fake service
  libssl-dev openssl     # HTTPS fake service, its throwaway certificate, openssl rehash
  nginx squid tinyproxy  # the real-server suite (tests/real_servers) starts its own copies
  apache2-utils          # htpasswd, for squid's password file
  curl                   # the reference beside the program in the real-server and end-to-end tests
  groff-base             # manual page check (groff)
  clang-tidy             # scripts/tidy.sh
  # Debian package (cpack -G DEB)
  dpkg-dev file          # dpkg-shlibdeps works out Depends; CPack runs file
  binutils               # strip, and readelf for the package test
  lintian                # the package test runs it on the package
)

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

# The servers' packages start their system services on installation on
# most machines. The tests never use them (each test starts its own copy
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
