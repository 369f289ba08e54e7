#!/usr/bin/env bash
# Checks that the Debian package is reproducible: clones one commit twice,
# into two directories of different names and depths, builds the package in
# each with `cpack -G DEB` at different times, under different umasks, time
# zones and build directory layouts (one inside the clone, one beside it),
# and compares the two .deb files byte for byte.
#
#   scripts/check-reproducible.sh [COMMIT]      (default: HEAD)
#
# Uncommitted changes are not part of the check: it builds what is
# committed. SOURCE_DATE_EPOCH is unset for both builds, so each takes it
# from the commit. The work directory is made under $TMPDIR (default /tmp),
# or is REPRO_WORK when set; it is removed after a success and kept after a
# failure. Exit status: 0 identical, 1 different, 2 could not build.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse --verify "${1:-HEAD}^{commit}")

if [ -n "${REPRO_WORK:-}" ]; then
  work=$REPRO_WORK
  rm -rf "$work"
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/tovran-repro.XXXXXX")
fi

"$repo/scripts/install-deps.sh" run package
unset SOURCE_DATE_EPOCH
echo "checking commit $commit (uncommitted changes are not included)"
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "note: $repo has uncommitted changes; they are not part of this check"

# build NAME SOURCE_DIR BUILD_DIR UMASK TZ: clones the commit into SOURCE_DIR,
# builds the package in BUILD_DIR and copies it to $work/NAME.deb.
build() {
  local name=$1 src=$2 bld=$3 mask=$4 zone=$5 log=$work/$1.log
  echo "== build $name: source $src, build $bld, umask $mask, TZ=$zone, $(date -u '+%H:%M:%S UTC')"
  if ! (
    set -e
    umask "$mask"
    export TZ=$zone
    git clone --quiet --no-checkout "$repo" "$src"
    git -C "$src" checkout --quiet --detach "$commit"
    cmake -S "$src" -B "$bld" -G Ninja -DTOVRAN_BUILD_TESTS=OFF -DTOVRAN_WERROR=ON
    cmake --build "$bld" -j2
    cd "$bld"
    cpack -G DEB
  ) >"$log" 2>&1; then
    echo "build $name failed; end of $log:"
    tail -n 30 "$log"
    exit 2
  fi
  local debs=("$bld"/*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "build $name made no single .deb in $bld"; exit 2; }
  cp "${debs[0]}" "$work/$name.deb"
  grep -h 'SOURCE_DATE_EPOCH' "$log" | sed 's/^-- /   /' || true
}

build first "$work/a/tovran-vpn" "$work/a/tovran-vpn/build" 022 UTC
sleep 2 # a later second, whatever the build took
build second "$work/second-checkout/src/tovran-vpn-$commit" "$work/second-checkout/obj" 002 Asia/Kolkata

deb_name=$(basename "$(ls "$work"/a/tovran-vpn/build/*.deb)")
if cmp -s "$work/first.deb" "$work/second.deb"; then
  echo "reproducible: both builds gave $deb_name, sha256 $(sha256sum <"$work/first.deb" | cut -d' ' -f1)"
  [ -n "${REPRO_WORK:-}" ] || rm -rf "$work"
  exit 0
fi

echo "NOT reproducible: the two builds of $deb_name differ (sha256 $(sha256sum <"$work/first.deb" | cut -c1-16)… and $(sha256sum <"$work/second.deb" | cut -c1-16)…)"
for n in first second; do
  mkdir -p "$work/$n.x"
  dpkg-deb --raw-extract "$work/$n.deb" "$work/$n.x"
done
diff <(ar tv "$work/first.deb") <(ar tv "$work/second.deb") || echo "(ar members above)"
diff <(dpkg-deb --contents "$work/first.deb") <(dpkg-deb --contents "$work/second.deb") || echo "(archive listing above)"
diff -r "$work/first.x" "$work/second.x" || true
if command -v diffoscope >/dev/null; then
  diffoscope "$work/first.deb" "$work/second.deb" | head -n 200 || true
else
  echo "(diffoscope, if installed, shows the differences inside the files)"
fi
echo "kept in $work"
exit 1
