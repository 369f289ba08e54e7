#!/usr/bin/env bash
# Checks the README's commands the way a newcomer meets them: on a fresh
# Debian 12 machine, made here as a root directory by mmdebstrap from this
# machine's own apt sources and settings, with a minimal base
# (ca-certificates, git, sudo, netbase) and a user, newcomer, who may use
# sudo. The root is made once per run; each stage gets a throw-away copy of
# it, a fresh clone of this repository in newcomer's home, and prints what
# it does, its time and its figures. A stage fails the run when the
# README's promise fails. Run as root (or it runs itself through sudo).
#   scripts/fresh-root-check.sh [--commit REV] [--cores LIST] [STAGE...]
# Stages (default: run test install):
#   run       scripts/run.sh alone shows the demo service's table; then the
#             walk-through's build and start lines work, and configuring
#             with the tests but without their packages stops with the
#             line that names the package and the command that installs it
#   test      scripts/test.sh alone passes
#   install   the README's Installing section as written: the package
#             built, installed, run, removed, nothing left to purge, and
#             the manual page read from the source tree
#   sanitize  scripts/test.sh --sanitize alone passes
#   packages  how many packages, and how many megabytes to download, each
#             command's purposes install on the fresh root (installs none)
# --commit REV   check that commit of the repository (default: HEAD)
# --cores LIST   run each stage on those CPUs alone (taskset -c LIST), as
#                the README's two-core figures are measured: --cores 0,1
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$PWD

commit=HEAD
pin=()
while [ $# -gt 0 ]; do
  case $1 in
    --commit) commit=${2:?--commit needs a revision}; shift 2 ;;
    --cores) pin=(taskset -c "${2:?--cores needs a CPU list}"); shift 2 ;;
    -*) echo "fresh-root-check.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then set -- run test install; fi
for stage in "$@"; do
  case $stage in
    run | test | install | sanitize | packages) ;;
    *) echo "fresh-root-check.sh: no stage named $stage (run, test, install, sanitize, packages)" >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" -ne 0 ]; then exec sudo "$0" --commit "$commit" ${pin[0]:+--cores "${pin[2]}"} "$@"; fi
if ! command -v mmdebstrap >/dev/null; then
  echo "fresh-root-check.sh: needs mmdebstrap (purpose ci): scripts/install-deps.sh ci" >&2
  exit 1
fi
rev=$(git rev-parse --verify "$commit^{commit}")

say() { printf '==> %s\n' "$*"; }
seconds() { echo $(($(date +%s) - $1)); }

work=$(mktemp -d /var/tmp/tovran-fresh-root.XXXXXX)
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -R -l "${mounts[i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The root: this machine's apt sources (the files as they are), its apt
# settings (for the bootstrap and laid into the root) and the keys its
# sources are signed with.
make_base() {
  local f key options=() sources=() keys=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ] && grep -qE '^[^#[:space:]]' "$f"; then sources+=("$f"); fi
  done
  if [ ${#sources[@]} -eq 0 ]; then
    echo "fresh-root-check.sh: this machine has no apt sources to lay into the root" >&2
    return 1
  fi
  for f in /etc/apt/apt.conf.d/*; do
    if [ -f "$f" ]; then options+=(--aptopt="$f"); fi
  done
  for key in $(sed -n 's/^Signed-By: *\(\/.*\)/\1/p; s/.*\[.*signed-by=\([^] ]*\).*/\1/p' "${sources[@]}" | sort -u) \
    /etc/apt/trusted.gpg.d/* /etc/apt/keyrings/*; do
    if [ -f "$key" ]; then keys+=(--setup-hook="mkdir -p \"\$1$(dirname "$key")\" && cp \"$key\" \"\$1$key\""); fi
  done
  mmdebstrap --quiet --mode=root --variant=minbase --include=ca-certificates,git,sudo,netbase \
    "${options[@]}" "${keys[@]}" \
    --customize-hook='chroot "$1" useradd --create-home --shell /bin/bash newcomer' \
    --customize-hook='echo "newcomer ALL=(ALL:ALL) NOPASSWD: ALL" >"$1/etc/sudoers.d/newcomer"' \
    --customize-hook="echo '127.0.1.1 $(hostname)' >>\"\$1/etc/hosts\"" \
    bookworm "$work/base" "${sources[@]}"
}

# A throw-away copy of the root, with /proc, /dev and /sys, and a fresh
# clone of the commit checked in newcomer's home.
root=
lay_root() {
  root=$work/$1
  cp -a "$work/base" "$root"
  mount -t proc proc "$root/proc" && mounts+=("$root/proc")
  mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounts+=("$root/dev")
  mount -t sysfs sysfs "$root/sys" && mounts+=("$root/sys")
  git clone --quiet --no-hardlinks "$source_tree" "$root/home/newcomer/tovran-vpn"
  git -C "$root/home/newcomer/tovran-vpn" checkout --quiet --detach "$rev"
  chroot "$root" chown -R newcomer:newcomer /home/newcomer/tovran-vpn
}
# Runs a command line as newcomer, in the clone, in a login shell.
as_newcomer() {
  "${pin[@]}" chroot "$root" runuser --login newcomer --command "cd ~/tovran-vpn && $1"
}
# Runs a command line as newcomer with each line of its output (both
# streams, into FILE) stamped with the seconds since the epoch, so that the
# scripts' stage lines give each stage's time.
as_newcomer_stamped() {
  local status
  set +e
  as_newcomer "$1" 2>&1 | while IFS= read -r line; do printf '%(%s)T %s\n' -1 "$line"; done >"$2"
  status=${PIPESTATUS[0]}
  set -e
  return "$status"
}
# The seconds of each "==> [N/4] ..." stage of a stamped log, and of the
# whole: "install 41 s, configure 2 s, ...", with the given names.
stage_times() {
  local log=$1
  shift
  awk -v names="$*" 'BEGIN { n = split(names, name, " ") }
    { last = $1 } $2 == "==>" && $3 ~ /^\[[0-9]\/4\]$/ { at[substr($3, 2, 1)] = $1 }
    END { for (i = 1; i <= n; i++) { end = (i < n && (i + 1) in at) ? at[i + 1] : last
            printf "%s%s %d s", (i > 1 ? ", " : ""), name[i], end - at[i] } print "" }' "$log"
}
# The build tool's steps in a log: the last "[N/N]" line's N, summed over
# the builds in it.
build_steps() {
  awk '{ sub(/^[0-9]+ /, "") } match($0, /^\[[0-9]+\/[0-9]+\]/) { n = substr($0, RSTART + 1, RLENGTH - 2); split(n, p, "/");
       if (p[1] == 1 && last) { total += last; last = 0 } if (p[1] == p[2]) last = p[2] }
       END { print total + last }' "$1"
}
failed=()
fail() {
  echo "FAIL ($stage): $1" >&2
  # (Without the time stamps of a stamped log.)
  if [ -n "${2:-}" ]; then tail -n 40 "$2" | sed -E 's/^[0-9]{10} //' >&2; fi
  failed+=("$stage")
}

# The indented command lines of one README section (## or ###), as
# written, without the lines marked for the other kind of user.
readme_commands() {
  awk -v heading="$1" '
    /^#+ / { inside = ($0 == heading); next }
    inside && /^    [^ ]/ && !/# as root$/ { sub(/^    /, ""); sub(/ +# as another user$/, ""); print }
  ' "$root/home/newcomer/tovran-vpn/README.md"
}

stage_run() {
  local log=$work/run-log start
  start=$(date +%s)
  say "run: scripts/run.sh alone, as newcomer"
  if ! as_newcomer "scripts/run.sh" >"$log.out" 2> >(while IFS= read -r line; do printf '%(%s)T %s\n' -1 "$line"; done >"$log.err"); then
    sleep 1
    fail "scripts/run.sh failed" "$log.err"
    return
  fi
  sleep 1
  if grep -q '^NODE ID ' "$log.out" && grep -q '^in-mum-01 .* in-mum-01\.dev\.test ' "$log.out" &&
    grep -q '^📡 Querying global edge fleet from: http://127\.0\.0\.1:[0-9]*/api/servers \.\.\.$' "$log.out"; then
    say "run: the demo service's table, $(build_steps "$log.err") build steps, $(seconds "$start") s:" \
      "$(stage_times "$log.err" packages configuring building running)"
  else
    fail "scripts/run.sh did not show the demo service's table" "$log.out"
  fi

  start=$(date +%s)
  say "run: the walk-through's first commands, then tovran-vpn servers on the service they started"
  {
    readme_commands "## Try the whole flow" | sed -n '/^scripts\/install-deps.sh run$/,/^sleep 1; cat build\/dev-service.txt$/p'
    echo 'eval "$(grep "^export " build/dev-service.txt)"'
    echo 'tovran-vpn servers'
    echo 'kill $service'
  } >"$log.walk"
  if [ "$(wc -l <"$log.walk")" -lt 8 ]; then
    fail "the walk-through's first commands were not found in the README" "$log.walk"
  elif as_newcomer "set -e; $(cat "$log.walk")" >"$log.walk.out" 2>&1 &&
    grep -q '^in-mum-01 .* in-mum-01\.dev\.test ' "$log.walk.out"; then
    say "run: walk-through built and served, $(seconds "$start") s"
  else
    fail "the walk-through's first commands failed" "$log.walk.out"
  fi

  say "run: configuring with the tests, without their packages"
  if as_newcomer "cmake -S . -B /tmp/with-tests -G Ninja -DTOVRAN_BUILD_TESTS=ON" >"$log.cfg" 2>&1; then
    fail "configuring with the tests succeeded without GoogleTest" "$log.cfg"
  elif grep -qx '   *missing Debian package libgtest-dev (.*): scripts/install-deps.sh test' "$log.cfg"; then
    say "run: it says: $(grep 'missing Debian package' "$log.cfg" | sed 's/^ *//')"
  else
    fail "configuring without GoogleTest did not name the package and the command" "$log.cfg"
  fi
}

# Runs a test command alone as newcomer, and prints its figures.
run_suite() {
  local log=$work/$stage-log start
  start=$(date +%s)
  say "$stage: $1 alone, as newcomer"
  if ! as_newcomer_stamped "$1" "$log"; then
    fail "$1 failed" "$log"
    return 1
  fi
  say "$stage: $(grep -oE '[0-9]+% tests passed.*' "$log"), $(build_steps "$log") build steps, $(seconds "$start") s:" \
    "$(stage_times "$log" packages configuring building testing)"
}

stage_test() {
  local log=$work/test-log start
  run_suite scripts/test.sh || return 0
  # Figures the README gives beside it, measured on this tree.
  start=$(date +%s)
  as_newcomer "ctest --test-dir build -L real" >"$log.real" 2>&1 || fail "the real-server suite failed" "$log.real"
  say "test: ctest --test-dir build -L real: $(seconds "$start") s"
  start=$(date +%s)
  as_newcomer "touch tests/support/expected/login.hpp && cmake --build build" >"$log.touch" 2>&1 ||
    fail "the build after a changed expected screen failed" "$log.touch"
  say "test: one changed expected screen (login.hpp): $(build_steps "$log.touch") build steps, $(seconds "$start") s"
}

stage_sanitize() {
  run_suite "scripts/test.sh --sanitize" || true
}

stage_install() {
  local log=$work/install-log start line
  start=$(date +%s)
  say "install: the README's Installing section, as newcomer"
  {
    readme_commands "### From the Debian package"
    readme_commands "### Manual page"
  } >"$log.commands"
  grep -q 'cpack -G DEB' "$log.commands" && grep -q 'apt install ' "$log.commands" &&
    grep -q 'apt remove ' "$log.commands" || {
    fail "the Installing section's commands were not found" "$log.commands"
    return
  }
  while IFS= read -r line; do
    say "install: \$ $line"
    # (Each question, such as apt's "Do you want to continue?", answered
    # yes, as the newcomer would.)
    if ! as_newcomer "$line" < <(yes) >"$log.out" 2>&1; then
      fail "\"$line\" failed" "$log.out"
      return
    fi
    cat "$log.out" >>"$log.all"
    case $line in
      *"apt install "*)
        as_newcomer "tovran-vpn help" >"$log.help" 2>&1 && grep -q 'tovran-vpn' "$log.help" ||
          fail "the installed tovran-vpn did not run" "$log.help" ;;
      *"apt remove "*)
        if as_newcomer "command -v tovran-vpn" >/dev/null; then fail "tovran-vpn is still installed"; fi
        as_newcomer "sudo apt-get purge tovran-vpn" >"$log.purge" 2>&1 || true
        grep -q "Unable to locate package tovran-vpn" "$log.purge" ||
          fail "apt-get purge did not answer \"Unable to locate package\"" "$log.purge"
        as_newcomer "sudo dpkg --purge tovran-vpn" >"$log.purge" 2>&1 || true
        grep -q "ignoring request to remove tovran-vpn which isn't installed" "$log.purge" ||
          fail "dpkg --purge did not say that it is not installed" "$log.purge" ;;
      "man -l "*)
        grep -q 'tovran-vpn' "$log.out" || fail "the manual page showed nothing" "$log.out" ;;
    esac
  done <"$log.commands"
  say "install: built, installed, removed and read, $(build_steps "$log.all") build steps, $(seconds "$start") s"
}

stage_packages() {
  local purposes line
  as_newcomer "sudo apt-get update -qq" >/dev/null
  for purposes in "run" "run package" "run package test" "run package test ci" "manual"; do
    line=$({ as_newcomer "sudo apt-get install --no-install-recommends --assume-no \$(scripts/install-deps.sh --list $purposes)" 2>&1 || true; } |
      awk '/newly installed/ { n = $3 } /^Need to get/ { size = $4 " " $5 } END { print n " packages, " size " to download" }')
    say "packages: $purposes: $line"
  done
}

start=$(date +%s)
say "making a fresh Debian 12 root with mmdebstrap from this machine's apt sources"
make_base
say "fresh root made, $(seconds "$start") s"
for stage in "$@"; do
  start=$(date +%s)
  lay_root "$stage"
  "stage_$stage"
  say "$stage: $(seconds "$start") s"
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -R -l "${mounts[i]}"; done
  mounts=()
  rm -rf --one-file-system "$root"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fresh-root-check.sh: failed: ${failed[*]}" >&2
  exit 1
fi
say "fresh roots: every stage held ($*)"
