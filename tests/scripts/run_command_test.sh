#!/usr/bin/env bash
# scripts/run.sh runs the program on the demo service when no API base is
# given, and stops the service when the program ends; given one (--api before
# the command word, or TOVRANE_API_URL), it starts no service. The script
# runs in a copy of the source tree whose build/ holds the built program and
# service, with stand-ins for cmake and the package installer.
# Usage: run_command_test.sh SOURCE_DIR PROGRAM DEV_SERVICE
set -u
source_dir=$1
program=$2
dev_service=$3

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/run_tree.sh"
make_run_tree "$work" "$source_dir" "$program"
ln -s "$dev_service" "$work/tree/build/tools/dev_service/tovrane-dev-service"

# A closed port: nothing listens there, so a call to it gets no answer.
closed=http://127.0.0.1:1/api

# Each case: the value of TOVRANE_API_URL ("-" for unset), the arguments,
# and the API base the program must use ("demo" for the demo service's).
cases=(
  "-|servers|demo"
  "-||demo"
  "-|servers --api $closed|demo"
  "|servers|demo"
  "-|--api $closed servers|$closed"
  "-|-api=$closed servers|$closed"
  "-|--email a@b.test --api $closed servers|$closed"
  "$closed|servers|$closed"
)
for c in "${cases[@]}"; do
  IFS='|' read -r env_api args want <<<"$c"
  environment=(env -u TOVRANE_API_URL HOME="$work" PATH="$work/bin:$PATH")
  [ "$env_api" = - ] || environment+=(TOVRANE_API_URL="$env_api")
  # shellcheck disable=SC2086
  out=$(cd "$work/tree" && "${environment[@]}" scripts/run.sh $args 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  label="TOVRANE_API_URL=$env_api, arguments \"$args\""
  [ "$status" -eq 0 ] || fail "$label: exit status $status"$'\n'"$err"
  if [ "$want" = demo ]; then
    api=$(sed -n 's/.* on the demo service at \(http:\/\/127\.0\.0\.1:[0-9]*\/api\) .*/\1/p' <<<"$err")
    [ -n "$api" ] || { fail "$label: no demo service started:"$'\n'"$err"; continue; }
    grep -qF "Querying global edge fleet from: $api/servers ..." <<<"$out" ||
      fail "$label: the program did not ask the demo service at $api:"$'\n'"$out"
    grep -q '^in-mum-01 .* in-mum-01\.dev\.test ' <<<"$out" ||
      fail "$label: no row of the demo service's table:"$'\n'"$out"
    # Stopped once the program has ended.
    port=${api##*:}
    port=${port%/api}
    for _ in $(seq 50); do
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
      sleep 0.1
    done
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      fail "$label: the demo service still listens on port $port after the program ended"
    fi
  else
    ! grep -q "demo service" <<<"$err" || fail "$label: started the demo service:"$'\n'"$err"
    grep -qF "Querying global edge fleet from: $want/servers ..." <<<"$out" ||
      fail "$label: the program did not ask $want:"$'\n'"$out"
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "run.sh uses the demo service unless given an API base, and stops it"
