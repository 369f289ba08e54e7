#!/usr/bin/env bash
# The manual page and the shell completion agree with the built program:
#  - every command word and flag of the help screen is in the manual page's
#    COMMANDS and OPTIONS sections and in each shell's completion;
#  - the manual page and the bash completion name the same command words,
#    and the program takes each of them as a command (not the help screen);
#  - the node IDs completed after "connect" are those of the built-in table.
# Talks only to 127.0.0.1, on a port where nothing listens.
# Usage: agreement_test.sh PROGRAM PACKAGING_DIR
set -u
program=$1
packaging=$2
page=$packaging/man/tovran-vpn.1
bash_completion=$packaging/completion/tovran-vpn.bash
zsh_completion=$packaging/completion/_tovran-vpn
fish_completion=$packaging/completion/tovran-vpn.fish

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/empty-path"

# The program in a clean environment: its own HOME, no xdg-open on PATH, no
# proxy, standard input empty.
run() {
  timeout 30 env -i HOME="$work/home" PATH="$work/empty-path" LANG=C.UTF-8 \
    "$program" "$@" </dev/null 2>&1
}

# A loopback port with no listener, so that requests fail at once.
closed_port=
for port in 1 9 19 47 63; do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    closed_port=$port
    break
  fi
done
[ -n "$closed_port" ] || { echo "FAIL: no closed loopback port found"; exit 1; }
api="http://127.0.0.1:$closed_port/api"

# --- The help screen -------------------------------------------------------
help_screen=$(run help)
help_commands=$(sed -n '/^Commands/,/^$/s/^  \([a-z]\+\).*/\1/p' <<<"$help_screen")
help_flags=$(sed -n '/^Flags:/,/^$/s/^  \(--[a-z]\+\).*/\1/p' <<<"$help_screen")
usage_line=$(grep -m1 '^Usage:' <<<"$help_screen")
if [ -z "$help_commands" ] || [ -z "$help_flags" ] || [ -z "$usage_line" ]; then
  echo "FAIL: no usage line, command words or flags found in the help screen:"
  echo "$help_screen"
  exit 1
fi

# --- The manual page, rendered as text, cut into sections ------------------
rendered=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
section() { awk -v name="$1" '/^[A-Z]/ { on = ($0 == name); next } on' <<<"$rendered"; }
man_commands_section=$(section COMMANDS)
man_options_section=$(section OPTIONS)
# Item heads of COMMANDS: "status, whoami, profile", "connect [node_id]", ...
man_commands=$(sed -n 's/^       \([a-z][a-z_, ]*\).*/\1/p' <<<"$man_commands_section" |
  tr ',' '\n' | awk '{ print $1 }' | grep -vx 'node_id' | sort)
[ -n "$man_commands" ] || fail "no command words found in the manual page's COMMANDS"

for word in $help_commands; do
  grep -qx "$word" <<<"$man_commands" || fail "help screen command '$word' is not in the manual page"
done
for flag in $help_flags; do
  grep -q -- "^       $flag " <<<"$man_options_section" ||
    fail "help screen flag '$flag' is not an item of the manual page's OPTIONS"
done

# --- The bash completion's command words -----------------------------------
# shellcheck source=/dev/null
source "$bash_completion"
complete_line() {
  COMP_LINE="tovran-vpn $*"
  COMP_POINT=${#COMP_LINE}
  COMP_WORDS=(tovran-vpn "$@")
  COMP_CWORD=$#
  _tovran_vpn
  printf '%s\n' "${COMPREPLY[@]}"
}
completed_commands=$(complete_line "" | sort)
completed_flags=$(complete_line "--")
if [ "$completed_commands" != "$man_commands" ]; then
  fail "bash completion and manual page differ in command words:"$'\n'"$(diff <(echo "$completed_commands") <(echo "$man_commands"))"
fi
for flag in $help_flags; do
  grep -qx -- "$flag" <<<"$completed_flags" || fail "bash completion does not offer '$flag'"
done

# The zsh and fish files name every command word, flag and alias too.
for word in $man_commands; do
  grep -q "^  '$word:" "$zsh_completion" || fail "zsh completion lacks command '$word'"
  grep -Eq -- "-a '([a-z ]+ )?$word( [a-z ]+)?'|-a $word " "$fish_completion" ||
    fail "fish completion lacks command '$word'"
done
for flag in $help_flags; do
  grep -q "^  '$flag:" "$zsh_completion" || fail "zsh completion lacks flag '$flag'"
  grep -q -- "-l ${flag#--} " "$fish_completion" || fail "fish completion lacks flag '$flag'"
done

# --- Every command word is one the program takes ---------------------------
# (connect holds its session until interrupted; help is the help screen.)
for word in $man_commands; do
  case $word in connect | help) continue ;; esac
  output=$(run --api "$api" "$word")
  rc=$?
  [ "$rc" -eq 0 ] || fail "'tovran-vpn $word' exited with status $rc"
  if grep -qF -- "$usage_line" <<<"$output"; then
    fail "'tovran-vpn $word' showed the help screen: not a command word of the program"
  fi
done

# --- Node IDs: the built-in table, the completion, the manual page ---------
servers_output=$(run --api "$api" servers)
table_nodes=$(grep -oE '^[a-z]{2}-[a-z]{3}-[0-9]{2}\b' <<<"$servers_output" | sort)
[ "$(wc -l <<<"$table_nodes")" -ge 2 ] ||
  fail "no built-in server table from 'servers' against $api:"$'\n'"$servers_output"
completed_nodes=$(complete_line connect "" | sort)
[ "$completed_nodes" = "$table_nodes" ] ||
  fail "node IDs completed after connect differ from the built-in table:"$'\n'"$(diff <(echo "$completed_nodes") <(echo "$table_nodes"))"
for node in $table_nodes; do
  grep -q "^  '$node:" "$zsh_completion" || fail "zsh completion lacks node '$node'"
  grep -q -- "-a $node " "$fish_completion" || fail "fish completion lacks node '$node'"
  grep -qw -- "$node" <<<"$man_commands_section" || fail "manual page's COMMANDS does not list node '$node'"
  prefix=${node%%-*}-
  grep -qF -- "$prefix" <<<"$man_commands_section" || fail "manual page does not name node prefix '$prefix'"
done

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "manual page and completion agree with the program"
