#!/usr/bin/env bash
# Builds the Debian package from the build tree with `cpack -G DEB` and
# checks it as a Debian maintainer would:
#  - the control fields: name, version, architecture, Depends worked out from
#    the linked libraries plus libcurl4 (opened at run time), xdg-utils and
#    bash-completion only suggested, nothing recommended; no configuration
#    files and no maintainer scripts;
#  - the file list, owners and modes, and the documents' content (copyright,
#    changelog, lintian overrides) against packaging/;
#  - the program: stripped, hardened (PIE, full RELRO, immediate binding,
#    stack protector), the C++ runtime linked in, libcurl not linked, and it
#    runs; every source file of it was compiled with the hardening flags;
#  - lintian -EvIL +pedantic: any error, warning, info or pedantic tag fails
#    the test unless the package overrides it, and every override carries a
#    comment giving its reason;
#  - a second cpack run, a second later and under another umask and time
#    zone, gives the same bytes (scripts/check-reproducible.sh compares whole
#    builds from two clones).
# Usage: deb_package_test.sh BUILD_DIR SOURCE_DIR CPACK NAME VERSION ARCH [SKIP_REASON]
# With a SKIP_REASON it prints the reason and exits 77 (ctest: skipped).
set -u
build=$1
source_dir=$2
cpack=$3
name=$4
version=$5
arch=$6
skip_reason=${7:-}

if [ -n "$skip_reason" ]; then
  echo "SKIPPED: $skip_reason"
  exit 77
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in dpkg-deb lintian readelf gzip; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is not installed (scripts/install-deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
deb_name=${name}_${version}_${arch}.deb

# make_package DIR: runs cpack with its output in DIR; the package is DIR/$deb_name.
make_package() {
  if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$1" >"$1.log" 2>&1; then
    echo "FAIL: cpack failed:"
    cat "$1.log"
    exit 1
  fi
  [ -f "$1/$deb_name" ] || { echo "FAIL: cpack made no $deb_name:"; cat "$1.log"; exit 1; }
}
make_package "$work/first"
deb=$work/first/$deb_name

# --- Control fields ----------------------------------------------------------
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = "$name" ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
for f in Maintainer Section Priority Homepage Description Installed-Size; do
  [ -n "$(field "$f")" ] || fail "no $f field"
done

depends=$(field Depends)
# Split into package names, one a line, versions and alternatives dropped.
names() { tr ',|' '\n\n' <<<"$1" | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$'; }
depends_names=$(names "$depends")
grep -qx 'libc6' <<<"$depends_names" || fail "Depends lacks libc6 (dpkg-shlibdeps): $depends"
grep -Eq '(^|, )libcurl4 \(>= [0-9.]+\)' <<<"$depends" ||
  fail "Depends lacks a versioned libcurl4 (opened with dlopen, so named by hand): $depends"
for lib in libstdc++6 libgcc-s1 libutf8proc2 libcurl4-openssl-dev; do
  ! grep -qx "$lib" <<<"$depends_names" || fail "Depends names $lib, which is linked in or not needed: $depends"
done
[ -z "$(field Recommends)" ] || fail "the package recommends '$(field Recommends)'; nothing should be pulled in beyond Depends"
suggests_names=$(names "$(field Suggests)")
for s in xdg-utils bash-completion; do
  grep -qx "$s" <<<"$suggests_names" || fail "Suggests lacks $s: $(field Suggests)"
done

# No configuration files and no maintainer scripts: `apt remove` takes the
# whole package away, with nothing left for a purge.
control_members=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control_members" = "control md5sums " ] ||
  fail "the control archive holds: $control_members(expected only control and md5sums)"

# --- Files ---------------------------------------------------------------------
# dpkg-deb -c: "mode owner/group size date time ./path"
listing=$(dpkg-deb --contents "$deb")
files=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<<"$listing" | sort)
expected=$(sort <<EOF
usr/bin/$name
usr/share/bash-completion/completions/$name
usr/share/doc/$name/changelog.gz
usr/share/doc/$name/copyright
usr/share/fish/vendor_completions.d/$name.fish
usr/share/lintian/overrides/$name
usr/share/man/man1/$name.1.gz
usr/share/zsh/vendor-completions/_$name
EOF
)
[ "$files" = "$expected" ] ||
  fail "file list differs (< in the package, > expected):"$'\n'"$(diff <(echo "$files") <(echo "$expected") | grep '^[<>]')"
bad_owner=$(awk '$2 != "root/root"' <<<"$listing")
[ -z "$bad_owner" ] || fail "entries not owned by root/root:"$'\n'"$bad_owner"
bad_mode=$(awk '{ path = $6; sub(/^\.\//, "", path)
                  want = ($1 ~ /^d/ || path == "usr/bin/'"$name"'") ? "rwxr-xr-x" : "rw-r--r--"
                  if (substr($1, 2) != want) print }' <<<"$listing")
[ -z "$bad_mode" ] || fail "entries with other modes than 0755 (directories, the program) and 0644:"$'\n'"$bad_mode"

root=$work/root
dpkg-deb --extract "$deb" "$root"
doc=$root/usr/share/doc/$name
cmp -s "$doc/copyright" "$source_dir/packaging/copyright" || fail "copyright differs from packaging/copyright"
head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format (first line: $(head -n1 "$doc/copyright"))"
gzip -dc "$doc/changelog.gz" | cmp -s - "$source_dir/packaging/changelog" ||
  fail "changelog.gz does not hold packaging/changelog"
changelog_version=$(gzip -dc "$doc/changelog.gz" | sed -n '1s/^[a-z0-9.+-]* (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] ||
  fail "the latest changelog entry is for version '$changelog_version'; add one for $version to packaging/changelog"
cmp -s "$root/usr/share/lintian/overrides/$name" "$source_dir/packaging/lintian-overrides" ||
  fail "the lintian overrides differ from packaging/lintian-overrides"

# --- The program -----------------------------------------------------------------
program=$root/usr/bin/$name
sections=$(LC_ALL=C readelf -W --section-headers "$program")
for s in .symtab .strtab .comment .note; do
  ! grep -Eq " \\$s " <<<"$sections" || fail "the program still has a $s section (not stripped)"
done
! grep -q ' \.debug_' <<<"$sections" || fail "the program still has debug sections"
dynamic=$(LC_ALL=C readelf -W --dynamic "$program")
LC_ALL=C readelf -W --file-header "$program" | grep -Eq 'Type: +DYN' || fail "the program is not position independent"
grep -Eq 'FLAGS_1.*PIE' <<<"$dynamic" || fail "the program is not flagged PIE"
grep -Eq '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "the program is not linked with -z now"
LC_ALL=C readelf -W --program-headers "$program" | grep -q 'GNU_RELRO' || fail "the program has no RELRO segment"
LC_ALL=C readelf -W --dyn-syms "$program" | grep -q ' __stack_chk_fail' || fail "the program is not built with a stack protector"
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
! grep -q '^libstdc++' <<<"$needed" || fail "the program needs the shared C++ runtime; it links it statically"
! grep -q '^libcurl' <<<"$needed" || fail "the program links libcurl; it opens it at run time"
help=$(env -i HOME="$work" PATH=/nonexistent LANG=C.UTF-8 "$program" help </dev/null 2>&1)
grep -q '^Usage:' <<<"$help" || fail "the packaged program does not show its help screen:"$'\n'"$help"

# Every source file of the program was compiled with the hardening flags
# (what makes the fortify override in packaging/lintian-overrides true).
commands=$(grep '"command":' "$build/compile_commands.json" | grep -F -- "-c $source_dir/builds/desktop/")
[ -n "$commands" ] || fail "no compile command for builds/desktop in $build/compile_commands.json"
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security -fPIE \
  "-ffile-prefix-map=$source_dir=."; do
  missing=$(grep -cvF -- " $flag " <<<"$commands")
  [ "$missing" -eq 0 ] || fail "$missing source file(s) compiled without $flag"
done
unoptimised=$(grep -cvE -- ' -O[23s] ' <<<"$commands")
[ "$unoptimised" -eq 0 ] || fail "$unoptimised source file(s) compiled without optimisation (fortify needs it)"

# --- lintian ---------------------------------------------------------------------------
lintian_out=$(lintian -EvIL +pedantic --show-overrides "$deb" 2>"$work/lintian.err")
lintian_rc=$?
if [ "$lintian_rc" -ne 0 ] && [ "$lintian_rc" -ne 2 ]; then
  fail "lintian exited with status $lintian_rc:"$'\n'"$(cat "$work/lintian.err")"
fi
# Tags: "E: pkg: tag ...", also W, I, P, X (experimental); O is overridden.
tags=$(grep -E '^[EWIPX]: ' <<<"$lintian_out")
[ -z "$tags" ] || fail "lintian reports tags that are not overridden:"$'\n'"$tags"
# lintian prints an override's comment as N: lines just before its O: line.
uncommented=$(awk '/^N: / { comment = 1; next } /^O: / { if (!comment) print; comment = 0; next } { comment = 0 }' <<<"$lintian_out")
[ -z "$uncommented" ] || fail "overrides without a comment giving the reason:"$'\n'"$uncommented"

# --- Same bytes from a second run ------------------------------------------------------
sleep 1
(umask 077 && TZ=Pacific/Kiritimati make_package "$work/second")
if ! cmp -s "$deb" "$work/second/$deb_name"; then
  fail "a second cpack run gave other bytes:"$'\n'"$(diff <(dpkg-deb --contents "$deb") \
    <(dpkg-deb --contents "$work/second/$deb_name"))"
fi

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "$deb_name: control fields, files, program and lintian are clean;"
echo "$(grep -c '^O: ' <<<"$lintian_out") overridden lintian tag(s), each with its reason"
