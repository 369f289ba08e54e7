#!/usr/bin/env bash
# A configuration that lacks a package it needs stops, and says on one line
# which Debian package is missing, what it was wanted for, its purpose in
# scripts/debian-packages.txt and the command that installs that purpose.
# Each case hides one package from a real configuration of the source tree.
# Usage: configure_messages_test.sh SOURCE_DIR CMAKE
set -u
source_dir=$1
cmake=$2

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/no-pc-files"

# Each case: how the package is hidden (cmake arguments, or an environment
# setting), then the line the configuration must print.
cases=(
  "-DTOVRAN_BUILD_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE|missing Debian package libgtest-dev (GoogleTest, for TOVRAN_BUILD_TESTS, purpose test): scripts/install-deps.sh test"
  "-DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=TRUE|missing Debian package pkg-config (pkg-config, purpose run): scripts/install-deps.sh run"
  "PKG_CONFIG_LIBDIR=$work/no-pc-files|missing Debian package libcurl4-openssl-dev (libcurl's headers (libcurl.pc), purpose run): scripts/install-deps.sh run"
  "-DTOVRAN_DEV_SERVICE=ON -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=TRUE|missing Debian package libssl-dev (OpenSSL's headers, purpose run): scripts/install-deps.sh run"
  "-DTOVRAN_DEV_SERVICE=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=TRUE|missing Debian package zlib1g-dev (zlib's headers, purpose run): scripts/install-deps.sh run"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r hide want <<<"$c"
  n=$((n + 1))
  environment=()
  arguments=()
  case $hide in
    -D*) read -r -a arguments <<<"$hide" ;;
    *) environment=("$hide") ;;
  esac
  if env "${environment[@]}" "$cmake" -S "$source_dir" -B "$work/build$n" -G Ninja \
    "${arguments[@]}" >"$work/out" 2>&1; then
    fail "$hide: the configuration went on"
    continue
  fi
  lines=$(grep -c 'missing Debian package' "$work/out")
  said=$(grep 'missing Debian package' "$work/out" | sed 's/^ *//')
  [ "$lines" -eq 1 ] && [ "$said" = "$want" ] ||
    fail "$hide: it said"$'\n'"$(cat "$work/out")"$'\n'"instead of the line"$'\n'"$want"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "each missing package is named on one line with the command that installs it"
