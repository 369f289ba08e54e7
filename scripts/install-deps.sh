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
  curl                   # the reference beside the program in the end-to-end tests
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
