# Sourced by the tests of scripts/run.sh: lays out WORK/tree, a tree that
# holds the source tree's scripts and a build/ with the built program, with
# stand-ins for the package installer and (first on PATH, in WORK/bin) for
# cmake, so that run.sh installs and builds nothing. The demo service's
# place in build/ is left to the caller.
#   make_run_tree WORK SOURCE_DIR PROGRAM
make_run_tree() {
  local work=$1 source_dir=$2 program=$3 entry
  mkdir -p "$work/bin" "$work/tree/scripts" "$work/tree/build/builds/desktop" \
    "$work/tree/build/tools/dev_service"
  printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
  chmod +x "$work/bin/cmake"
  for entry in "$source_dir"/scripts/*; do ln -s "$entry" "$work/tree/scripts/"; done
  rm "$work/tree/scripts/install-deps.sh"
  printf '#!/bin/sh\nexit 0\n' >"$work/tree/scripts/install-deps.sh"
  chmod +x "$work/tree/scripts/install-deps.sh"
  ln -s "$program" "$work/tree/build/builds/desktop/tovran-vpn"
}
