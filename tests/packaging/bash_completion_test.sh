#!/usr/bin/env bash
# Drives the bash completion function the way bash does: COMP_LINE and
# COMP_POINT hold the line, COMP_WORDS holds it split at blanks and at the
# characters of COMP_WORDBREAKS, COMP_CWORD the word under the cursor (at the
# end of the line). Needs nothing from the bash-completion package.
# Usage: bash_completion_test.sh COMPLETION_FILE
set -u
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'

# shellcheck source=/dev/null
source "$1" || { echo "FAIL: cannot source $1"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

registration=$(complete -p tovran-vpn 2>&1)
[ "$registration" = "complete -F _tovran_vpn tovran-vpn" ] ||
  fail "registration is: $registration"

# Splits $1 into COMP_WORDS as bash does: blank-separated words, each cut into
# runs of word-break characters and runs of other characters. A line ending
# in a blank gets an empty last word.
split_line() {
  local line=$1 word piece i kind last_kind
  COMP_WORDS=()
  for word in $line; do
    piece=
    last_kind=
    for ((i = 0; i < ${#word}; i++)); do
      kind=text
      [[ $COMP_WORDBREAKS == *"${word:i:1}"* ]] && kind=break
      if [[ -n $piece && $kind != "$last_kind" ]]; then
        COMP_WORDS+=("$piece")
        piece=
      fi
      piece+=${word:i:1}
      last_kind=$kind
    done
    COMP_WORDS+=("$piece")
  done
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
}

all_commands='login logout status whoami profile servers fleet connect gui web dashboard help'
all_nodes='in-mum-01 sg-sin-01 de-fra-01 us-nyc-01 jp-tyo-01 ch-zrh-01'

# line (cursor at its end) | what COMPREPLY must hold, in order
cases=(
  # the command word
  "tovran-vpn |$all_commands"
  "tovran-vpn s|status servers"
  "tovran-vpn LO|"
  "tovran-vpn ch-|ch-zrh-01"
  "tovran-vpn --api x ser|servers"
  "tovran-vpn -api x --proto wireguard --email a@b.c --pass p log|login logout"
  "tovran-vpn --api=http://127.0.0.1:8080/api ser|servers"
  "tovran-vpn -api=http://127.0.0.1:8080/api --pass=a:b |$all_commands"
  "tovran-vpn -- |$all_commands"
  # options, only before the command word
  "tovran-vpn -|--api --email --pass --proto --help"
  "tovran-vpn --p|--pass --proto"
  "tovran-vpn -pr|-proto"
  "tovran-vpn --api x -|--api --email --pass --proto --help"
  "tovran-vpn -- -|"
  "tovran-vpn servers -|"
  "tovran-vpn servers --pr|"
  "tovran-vpn connect --|"
  "tovran-vpn -h |"
  "tovran-vpn --help s|"
  # option values
  "tovran-vpn --proto |wireguard tor_stealth"
  "tovran-vpn -proto t|tor_stealth"
  "tovran-vpn --proto=|wireguard tor_stealth"
  "tovran-vpn --proto=w|wireguard"
  "tovran-vpn -proto=t|tor_stealth"
  "tovran-vpn --api |"
  "tovran-vpn --email |"
  "tovran-vpn --pass s|"
  # after the command word
  "tovran-vpn connect |$all_nodes"
  "tovran-vpn --proto tor_stealth connect c|ch-zrh-01"
  "tovran-vpn CONNECT j|jp-tyo-01"
  "tovran-vpn -- connect |$all_nodes"
  "tovran-vpn connect ch-zrh-01 |"
  "tovran-vpn status |"
  "tovran-vpn servers |"
  "tovran-vpn login |"
  "tovran-vpn help |"
  "tovran-vpn in-mum-01 |"
  "tovran-vpn bogus |"
)

for entry in "${cases[@]}"; do
  case_line=${entry%%|*}
  case_expected=${entry#*|}
  COMP_LINE=$case_line
  COMP_POINT=${#case_line}
  split_line "$case_line"
  COMPREPLY=(left over)
  _tovran_vpn
  [ "${COMPREPLY[*]}" = "$case_expected" ] ||
    fail "\"$case_line\" gave [${COMPREPLY[*]}], expected [$case_expected]"
done

# Without COMP_LINE every COMP_WORDS entry is a word of its own, and an
# "--option=value" word is completed whole.
unset COMP_LINE COMP_POINT
COMP_WORDS=(tovran-vpn --proto=t)
COMP_CWORD=1
_tovran_vpn
[ "${COMPREPLY[*]}" = "--proto=tor_stealth" ] || fail "unsplit --proto=t gave [${COMPREPLY[*]}]"

# The function keeps its working variables to itself.
for name in words cword cur state split line commands nodes options protocols; do
  if declare -p "$name" >/dev/null 2>&1; then fail "variable $name leaked into the shell"; fi
done

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "${#cases[@]} completion cases passed"
