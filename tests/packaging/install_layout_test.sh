#!/usr/bin/env bash
# `cmake --install` puts the program, the manual page, the three shells'
# completion files, the copyright file and the changelog where a system
# looks for them, with the files' own content.
# Usage: install_layout_test.sh BUILD_DIR PACKAGING_DIR MANDIR DATADIR DOCDIR
set -u
build=$1
packaging=$2
mandir=$3
datadir=$4
docdir=$5

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

if ! log=$(cmake --install "$build" --prefix "$prefix" 2>&1); then
  echo "FAIL: cmake --install failed:"$'\n'"$log"
  exit 1
fi

[ -x "$prefix/bin/tovran-vpn" ] || fail "bin/tovran-vpn is missing or not executable"

page=$prefix/$mandir/man1/tovran-vpn.1
if [ -f "$page.gz" ]; then
  gzip -t "$page.gz" || fail "$mandir/man1/tovran-vpn.1.gz is not a valid gzip file"
  gzip -dc "$page.gz" | cmp -s - "$packaging/man/tovran-vpn.1" ||
    fail "$mandir/man1/tovran-vpn.1.gz does not hold the manual page"
  [ ! -e "$page" ] || fail "both tovran-vpn.1 and tovran-vpn.1.gz installed"
elif [ -f "$page" ]; then
  cmp -s "$page" "$packaging/man/tovran-vpn.1" || fail "$mandir/man1/tovran-vpn.1 differs"
else
  fail "no manual page under $mandir/man1"
fi

changelog=$prefix/$docdir/changelog
if [ -f "$changelog.gz" ]; then
  gzip -dc "$changelog.gz" | cmp -s - "$packaging/changelog" ||
    fail "$docdir/changelog.gz does not hold packaging/changelog"
elif [ -f "$changelog" ]; then
  cmp -s "$changelog" "$packaging/changelog" || fail "$docdir/changelog differs"
else
  fail "no changelog under $docdir"
fi

# installed path | source file
expected=(
  "$datadir/bash-completion/completions/tovran-vpn|completion/tovran-vpn.bash"
  "$datadir/zsh/vendor-completions/_tovran-vpn|completion/_tovran-vpn"
  "$datadir/fish/vendor_completions.d/tovran-vpn.fish|completion/tovran-vpn.fish"
  "$docdir/copyright|copyright"
)
for entry in "${expected[@]}"; do
  installed=${entry%%|*}
  source_file=${entry#*|}
  if [ ! -f "$prefix/$installed" ]; then
    fail "$installed is missing"
  elif ! cmp -s "$prefix/$installed" "$packaging/$source_file"; then
    fail "$installed differs from packaging/$source_file"
  fi
done

# Nothing but these files (and bin/tovran-vpn) is installed.
unexpected=$(cd "$prefix" && find . -type f ! -path ./bin/tovran-vpn \
  ! -path "./$mandir/man1/tovran-vpn.1*" \
  ! -path "./$docdir/copyright" ! -path "./$docdir/changelog*" \
  ! -path "./$datadir/bash-completion/completions/tovran-vpn" \
  ! -path "./$datadir/zsh/vendor-completions/_tovran-vpn" \
  ! -path "./$datadir/fish/vendor_completions.d/tovran-vpn.fish")
[ -z "$unexpected" ] || fail "unexpected files installed:"$'\n'"$unexpected"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "install layout is complete"
