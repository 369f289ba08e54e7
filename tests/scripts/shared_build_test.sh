#!/usr/bin/env bash
# scripts/run.sh and scripts/test.sh configure build/ with the same compile
# settings, so that whichever runs second rebuilds none of the program's
# objects that the first built. Both scripts run here, in both orders, in a
# copy of the source tree (also after a configuration without the tests,
# which must not change how the program is compiled, and again after other
# build directories appear beside build/, which must not change it either),
# with stand-ins for cmake's build step, ctest and the package installer:
# configuring is real, and the build step writes down the commands that
# would build tovran-vpn instead of running them. Ninja rebuilds an object when its command changes, so the commands must agree.
# Usage: shared_build_test.sh SOURCE_DIR CMAKE NINJA
set -u
source_dir=$1
real_cmake=$2
real_ninja=$3

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-ins, first on PATH. The build step records into $TOVRAN_RECORD.
mkdir "$work/bin"
cat >"$work/bin/cmake" <<STUB
#!/usr/bin/env bash
if [ "\$1" = --build ]; then
  exec "$real_ninja" -C "\$2" -t commands tovran-vpn >"\$TOVRAN_RECORD"
fi
exec "$real_cmake" "\$@"
STUB
printf '#!/bin/sh\nexit 0\n' >"$work/bin/ctest"
chmod +x "$work/bin/cmake" "$work/bin/ctest"

# A tree that is the source tree but for its build directories and the
# package installer.
make_tree() {
  local tree=$1 entry
  mkdir -p "$tree/scripts"
  for entry in "$source_dir"/*; do
    case ${entry##*/} in
      build | build-* | scripts) ;;
      *) ln -s "$entry" "$tree/" ;;
    esac
  done
  for entry in "$source_dir"/scripts/*; do ln -s "$entry" "$tree/scripts/"; done
  rm "$tree/scripts/install-deps.sh"
  printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/install-deps.sh"
  chmod +x "$tree/scripts/install-deps.sh"
}

# Runs one script in TREE and records what its build step would compile.
record() {
  local tree=$1 script=$2 record=$3 log
  log=$(cd "$tree" && TOVRAN_RECORD=$record PATH="$work/bin:$PATH" "scripts/$script" 2>&1)
  if [ ! -s "$record" ]; then
    fail "$script built nothing in ${tree##*/}:"$'\n'"$log"
    : >"$record"
  fi
}

# The test setting build/ is configured with.
tests_setting() { sed -n 's/^TOVRAN_BUILD_TESTS:BOOL=//p' "$1/build/CMakeCache.txt"; }

# Each case: what configured build/ before (nothing, or a build without the
# tests), the two scripts in the order they run, and what happens between
# them (nothing, or other build directories made beside build/, as the
# sanitizer build, fuzzing and a package check make them).
cases=(
  "fresh run.sh test.sh -"
  "fresh test.sh run.sh -"
  "tests-off run.sh test.sh -"
  "fresh run.sh run.sh siblings"
)
for c in "${cases[@]}"; do
  set -- $c
  tree=$work/$1-${2%.sh}-${3%.sh}-$4
  make_tree "$tree"
  if [ "$1" = tests-off ]; then
    "$real_cmake" -S "$tree" -B "$tree/build" -G Ninja -DTOVRAN_BUILD_TESTS=OFF >/dev/null ||
      fail "$c: configuring without the tests failed"
  fi
  record "$tree" "$2" "$tree.first"
  # run.sh keeps the test setting it finds, and a build/ it configures
  # first has the tests off (their packages are not the run command's);
  # test.sh switches them on.
  want=OFF
  if [ "$2" = test.sh ]; then want=ON; fi
  [ "$(tests_setting "$tree")" = "$want" ] ||
    fail "$c: after $2, TOVRAN_BUILD_TESTS is $(tests_setting "$tree"), not $want"
  if [ "$4" = siblings ]; then mkdir "$tree/build-asan" "$tree/build-fuzz" "$tree/build2"; fi
  record "$tree" "$3" "$tree.second"
  if [ "$3" = test.sh ]; then want=ON; fi
  [ "$(tests_setting "$tree")" = "$want" ] ||
    fail "$c: after $2 and $3, TOVRAN_BUILD_TESTS is $(tests_setting "$tree"), not $want"
  if ! diff -u "$tree.first" "$tree.second" >"$tree.diff"; then
    fail "$c: $3 would rebuild the program with other commands:"$'\n'"$(head -n 6 "$tree.diff")"
  fi
  grep -q -- ' -Werror ' "$tree.first" || fail "$c: tovran-vpn is not built with -Werror"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "both scripts build tovran-vpn with the same commands, in either order"
