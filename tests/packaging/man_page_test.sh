#!/usr/bin/env bash
# The manual page renders without a single warning, and its NAME line is one
# that the whatis/apropos index can read.
# Usage: man_page_test.sh PAGE
set -u
page=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! command -v groff >/dev/null; then
  echo "FAIL: groff is not installed (Debian package groff-base)"
  exit 1
fi

# -ww turns on every warning; -z renders without printing the page.
warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1 >/dev/null)
rc=$?
[ "$rc" -eq 0 ] || fail "groff exited with status $rc"
[ -z "$warnings" ] || fail "groff warned:"$'\n'"$warnings"

# man-db reads the same page through its own preprocessor pass.
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings warned:"$'\n'"$warnings"
fi

# lexgrog (man-db) parses the NAME section the way mandb indexes it.
if command -v lexgrog >/dev/null; then
  whatis=$(lexgrog "$page" 2>&1)
  expected="$page: \"tovran-vpn - terminal client of the Tovrane VPN subscription service\""
  [ "$whatis" = "$expected" ] || fail "NAME section as indexed: $whatis"
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "man page renders cleanly"
