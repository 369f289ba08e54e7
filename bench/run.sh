#!/usr/bin/env bash
# Benchmark suite of tovran-vpn: start-up, requests over HTTP and HTTPS,
# a long server list, and peak memory, each against a reference program
# measured in the same hyperfine invocations. See bench/README.md.
#
# usage: bench/run.sh [BUILD_DIR]      (default: build, as made by CMake)
#
# Settings (environment):
#   BENCH_RUNS=60          timed runs per command for the short cases
#   BENCH_BIG_RUNS=10      timed runs per command for the 100,000-server case
#   BENCH_CONNECT_RUNS=10  timed runs of connect
#   BENCH_RSS_RUNS=5       runs per command for peak memory (the median is kept)
#   BENCH_WARMUP=3         warm-up runs per command before the first round
#   BENCH_BLOCK=1          runs per command per hyperfine invocation
#   BENCH_BIG_COUNT=100000 servers in the long list
#   BENCH_HOSTILE_RUNS=5   timed runs of each answer past the 64 MiB cap
#   BENCH_NAIVE_RUNS=20    runs of the Ctrl+C timing check of connect (0: skip)
#   BENCH_OUT=DIR          keep the results (JSON exports, table.md) in DIR
#
# Exits 0 when every case ran, whatever the times; 1 when a case could not
# run (its row says "failed"); 2 when the suite itself cannot start.

set -u -o pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")

say() { printf '%s\n' "$*" >&2; }
die() {
  say "bench: $*"
  exit 2
}

# --- settings -----------------------------------------------------------------

build=${1:-build}
if [[ $build != /* ]]; then
  if [ -d "$build" ]; then build=$(cd "$build" && pwd); else build=$repo/$build; fi
fi
BIN=$build/builds/desktop/tovran-vpn
[ -x "$BIN" ] || die "no program at $BIN; build it first:
  cmake -S . -B build -G Ninja && cmake --build build --target tovran-vpn"

RUNS=${BENCH_RUNS:-60}
BIG_RUNS=${BENCH_BIG_RUNS:-10}
CONNECT_RUNS=${BENCH_CONNECT_RUNS:-10}
RSS_RUNS=${BENCH_RSS_RUNS:-5}
WARMUP=${BENCH_WARMUP:-3}
BLOCK=${BENCH_BLOCK:-1}
BIG_COUNT=${BENCH_BIG_COUNT:-100000}
NAIVE_RUNS=${BENCH_NAIVE_RUNS:-20}

# --- tools ----------------------------------------------------------------------

as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    return 1
  fi
}

missing=()
command -v hyperfine >/dev/null 2>&1 || missing+=(hyperfine)
command -v jq >/dev/null 2>&1 || missing+=(jq)
command -v curl >/dev/null 2>&1 || missing+=(curl)
command -v openssl >/dev/null 2>&1 || missing+=(openssl)
command -v cc >/dev/null 2>&1 || missing+=(gcc)
command -v unshare >/dev/null 2>&1 || missing+=(util-linux)
[ -x /usr/bin/time ] || missing+=(time)
[ -e /usr/lib/x86_64-linux-gnu/libc.a ] || [ -n "$(find /usr/lib -name libc.a 2>/dev/null | head -n1)" ] ||
  missing+=(libc6-dev)
if [ -x /usr/bin/python3 ]; then PY=/usr/bin/python3; elif command -v python3 >/dev/null 2>&1; then
  PY=$(command -v python3)
else
  missing+=(python3)
  PY=/usr/bin/python3
fi
if [ ${#missing[@]} -gt 0 ]; then
  say "bench: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null ||
    { as_root apt-get update >/dev/null && as_root apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; } ||
    die "could not install ${missing[*]}"
fi
HYPERFINE=$(command -v hyperfine)
CURL=$(command -v curl)
JQ=$(command -v jq)
TIME=/usr/bin/time

# --- a clean environment ---------------------------------------------------------

# Both programs read these; each case sets what it needs.
unset CURL_CA_BUNDLE SSL_CERT_FILE SSL_CERT_DIR TOVRANE_API_URL
unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

tmp=$(mktemp -d /tmp/tovran-bench.XXXXXX)
# Measure a copy, so that a rebuild during the run cannot change the program
# between cases.
built=$BIN
mkdir -p "$tmp/bin"
cp "$built" "$tmp/bin/tovran-vpn" || die "cannot copy $built"
BIN=$tmp/bin/tovran-vpn
out=${BENCH_OUT:-$tmp/out}
mkdir -p "$out" "$tmp/home/.tovrane" "$tmp/empty-path" "$tmp/sanity"
rm -f "$out"/*.json "$out/cases.tsv"
server_pid=
# shellcheck disable=SC2317  # called through the EXIT trap
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Neither program reads the user's own configuration (~/.curlrc, a session).
export HOME=$tmp/home
cat >"$HOME/.tovrane/session.json" <<'EOF'
{
  "accessToken": "tok",
  "userEmail": "ana@example.com",
  "userName": "Ana",
  "plan": "pro",
  "savedAt": "2025-01-01T00:00:00Z"
}
EOF

# --- the machine --------------------------------------------------------------------

{
  echo "date:      $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "cpu:       $(nproc) × $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)"
  echo "memory:    $(awk '/MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo)"
  echo "kernel:    $(uname -sr)"
  echo "debian:    $(cat /etc/debian_version 2>/dev/null || echo unknown)"
  echo "libcurl:   $(dpkg-query -W -f '${Version}' libcurl4 2>/dev/null || echo unknown) ($("$CURL" --version | head -n1 | awk '{print $4, $5}'))"
  echo "openssl:   $(openssl version)"
  echo "hyperfine: $("$HYPERFINE" --version | cut -d' ' -f2), jq: $("$JQ" --version)"
  echo "program:   $built ($(stat -c '%s bytes, built %y' "$built" | cut -d. -f1), measured as a copy)"
  echo "load:      $(uptime)"
} | tee "$out/machine.txt" >&2

# --- the floor: a static C program writing as many bytes as `help` -----------------

"$BIN" help >"$tmp/help.out" </dev/null || die "tovran-vpn help failed"
help_bytes=$(wc -c <"$tmp/help.out")
{
  echo '#include <stdio.h>'
  echo 'static const unsigned char text[] = {'
  od -An -v -tx1 "$tmp/help.out" | sed 's/ \([0-9a-f][0-9a-f]\)/0x\1,/g'
  echo '};'
  echo 'int main(void) { return fwrite(text, 1, sizeof text, stdout) == sizeof text ? 0 : 1; }'
} >"$tmp/floor.c"
cc -static -O2 -o "$tmp/floor" "$tmp/floor.c" || die "could not build the static floor program"
FLOOR=$tmp/floor

# --- certificates: a local CA and a certificate for 127.0.0.1 -------------------------

pki=$tmp/pki
mkdir -p "$pki" "$tmp/trust"
(
  set -e
  cd "$pki"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj '/CN=tovran-bench local CA' \
    -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign'
  openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=127.0.0.1'
  printf '%s\n' 'basicConstraints=CA:FALSE' 'keyUsage=critical,digitalSignature,keyEncipherment' \
    'extendedKeyUsage=serverAuth' 'subjectAltName=IP:127.0.0.1' >server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile server.ext -out server.pem
) >/dev/null 2>&1 || die "could not create the certificates"
# The trust directory holds the CA alone, hashed as OpenSSL looks it up.
cp "$pki/ca.pem" "$tmp/trust/tovran-bench-ca.pem"
openssl rehash "$tmp/trust" >/dev/null 2>&1 || c_rehash "$tmp/trust" >/dev/null 2>&1 ||
  die "could not hash the trust directory"

# --- the local service -----------------------------------------------------------------

"$PY" "$here/server.py" --small 6 --big "$BIG_COUNT" --cert "$pki/server.pem" --key "$pki/server.key" \
  --ready "$tmp/ports" --dump-big "$tmp/big.json" >"$tmp/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 600); do
  [ -s "$tmp/ports" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$tmp/ports" ] || die "the local service did not start: $(cat "$tmp/server.log")"
read -r http_port https_port <"$tmp/ports"
API_HTTP=http://127.0.0.1:$http_port/api
API_HTTPS=https://127.0.0.1:$https_port/api
API_BIG=http://127.0.0.1:$http_port/big
say "bench: local service on 127.0.0.1:$http_port (HTTP) and 127.0.0.1:$https_port (HTTPS);" \
  "long list $(wc -c <"$tmp/big.json") bytes"

# --- the system trust store, seen only inside a private mount namespace ---------------

# A copy of /etc/ssl/certs with the local CA added to the bundle and the
# hashed links is mounted over /etc/ssl/certs in a mount namespace of the
# benchmark's own; /etc/ssl itself is never written.
if [ "$(id -u)" = 0 ]; then NS=(unshare -m --propagation private); else NS=(unshare -r -m --propagation private); fi
# shellcheck disable=SC2016  # expanded by the inner bash
NS+=(bash -c 'mount --bind "$0" /etc/ssl/certs || exit 97; exec "$@"' "$tmp/syscerts")
ns_ok=0
ns_note=
if [ -d /etc/ssl/certs ] && [ -f /etc/ssl/certs/ca-certificates.crt ]; then
  mkdir -p "$tmp/syscerts"
  cp -a /etc/ssl/certs/. "$tmp/syscerts/" &&
    cp "$pki/ca.pem" "$tmp/syscerts/tovran-bench-ca.pem" &&
    cat "$pki/ca.pem" >>"$tmp/syscerts/ca-certificates.crt" &&
    openssl rehash "$tmp/syscerts" >/dev/null 2>&1 &&
    "${NS[@]}" true 2>/dev/null && ns_ok=1
  [ $ns_ok = 1 ] || ns_note="cannot mount a private copy of /etc/ssl/certs here (no mount namespace); skipped"
else
  ns_note="no /etc/ssl/certs/ca-certificates.crt; skipped"
fi

# --- measuring --------------------------------------------------------------------------

LAUNCH=(env)  # how the measured commands are started; a case may change it
failed=0

# case_row ID LABEL TIME_TARGET RSS_TOVRAN RSS_REF RSS_RULE STATE NOTE
case_row() {
  local IFS=$'\t'
  printf '%s\n' "$*" >>"$out/cases.tsv"
}

# time_case ID RUNS WARMUP CMD_A [CMD_B]
# Runs hyperfine ceil(RUNS/BLOCK) times, each with both commands for BLOCK
# runs, swapping their order every time, so the two alternate all through
# the case; summarize.py pools the rounds. Commands run without a shell.
time_case() {
  local id=$1 runs=$2 warmup=$3 a=$4 b=${5:-} rounds r w
  local -a args
  rounds=$(((runs + BLOCK - 1) / BLOCK))
  for ((r = 0; r < rounds; r++)); do
    w=0
    [ $r = 0 ] && w=$warmup
    args=(-N --style none --runs "$BLOCK" --warmup "$w" --export-json "$out/$id.$(printf %04d $r).json")
    if [ -z "$b" ]; then
      args+=(-n tovran "$a")
    elif ((r % 2 == 0)); then
      args+=(-n tovran -n ref "$a" "$b")
    else
      args+=(-n ref -n tovran "$b" "$a")
    fi
    "${LAUNCH[@]}" "$HYPERFINE" "${args[@]}" </dev/null || return 1
  done
}

# rss_kb CMD: median over RSS_RUNS runs of the peak resident set size in KB
# (/usr/bin/time -v's "Maximum resident set size"; for a pipeline run
# through sh, the largest of its processes).
rss_kb() {
  local -a argv
  local i
  eval "argv=($1)"
  for ((i = 0; i < RSS_RUNS; i++)); do
    "${LAUNCH[@]}" "$TIME" -v -o "$tmp/rss.txt" "${argv[@]}" >/dev/null 2>&1 </dev/null
    sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$tmp/rss.txt"
  done | sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]; else print "-"}'
}

# sanity NAME PATTERN CMD: runs CMD once; true when its output matches PATTERN.
sanity() {
  local -a argv
  eval "argv=($3)"
  "${LAUNCH[@]}" "${argv[@]}" >"$tmp/sanity/$1" 2>&1 </dev/null
  grep -q -E -- "$2" "$tmp/sanity/$1"
}

# pair ID LABEL TIME_TARGET RSS_RULE RUNS WARMUP CMD_A PATTERN_A CMD_B PATTERN_B
pair() {
  local id=$1 label=$2 target=$3 rule=$4 runs=$5 warmup=$6 a=$7 pa=$8 b=$9 pb=${10}
  say "bench: $label"
  if ! sanity "$id.tovran" "$pa" "$a" ||
    { [ -n "${ROWS:-}" ] && [ "$(grep -c -F '.edge.example ' "$tmp/sanity/$id.tovran")" != "$ROWS" ]; }; then
    case_row "$id" "$label" "$target" - - "$rule" failed \
      "tovran-vpn output unexpected: $(head -c 300 "$tmp/sanity/$id.tovran" | tr '\n\t' '  ')"
    failed=1
    return
  fi
  if ! sanity "$id.ref" "$pb" "$b"; then
    case_row "$id" "$label" "$target" - - "$rule" failed \
      "reference output unexpected: $(head -c 300 "$tmp/sanity/$id.ref" | tr '\n\t' '  ')"
    failed=1
    return
  fi
  if ! time_case "$id" "$runs" "$warmup" "$a" "$b"; then
    case_row "$id" "$label" "$target" - - "$rule" failed "hyperfine failed"
    failed=1
    return
  fi
  case_row "$id" "$label" "$target" "$(rss_kb "$a")" "$(rss_kb "$b")" "$rule" ok "${NOTE:-}"
}

# single ID LABEL TIME_TARGET RSS_RULE RUNS CMD PATTERN: one command on its own,
# held to absolute limits ("@MS", "@KB") rather than to a reference.
single() {
  local id=$1 label=$2 target=$3 rule=$4 runs=$5 a=$6 pa=$7
  say "bench: $label"
  if ! sanity "$id.tovran" "$pa" "$a"; then
    case_row "$id" "$label" "$target" - - "$rule" failed \
      "tovran-vpn output unexpected: $(head -c 300 "$tmp/sanity/$id.tovran" | tr '\n\t' '  ')"
    failed=1
    return
  fi
  if ! time_case "$id" "$runs" 1 "$a"; then
    case_row "$id" "$label" "$target" - - "$rule" failed "hyperfine failed"
    failed=1
    return
  fi
  case_row "$id" "$label" "$target" "$(rss_kb "$a")" - "$rule" ok "${NOTE:-}"
}

servers_ok='in-mum-01 +.*in-mum-01\.edge\.example'
curl_ok='"servers"'

# 1. Start-up: the help screen and the dashboard opener against the floor.
NOTE="reference: static C program writing the same $help_bytes bytes as \`help\`"
pair help "help vs static hello" 1.5 - "$RUNS" "$WARMUP" \
  "$BIN help" 'Usage:' "$FLOOR" 'Usage:'
LAUNCH=(env "PATH=$tmp/empty-path")
NOTE="PATH is an empty directory, so no opener starts; reference: the same floor program"
pair gui "gui vs static hello" 1.5 - "$RUNS" "$WARMUP" \
  "$BIN gui" 'Please open in your preferred browser' "$FLOOR" 'Usage:'
LAUNCH=(env)

# 2. The server list over HTTP.
NOTE=
pair http "servers, HTTP vs curl -s" 1.0 le "$RUNS" "$WARMUP" \
  "$BIN --api $API_HTTP servers" "$servers_ok" "$CURL -s $API_HTTP/servers" "$curl_ok"

# 3. The same over HTTPS, both programs trusting the same local CA.
LAUNCH=(env "SSL_CERT_DIR=$tmp/trust")
NOTE="SSL_CERT_DIR = a hashed directory holding only the local CA"
pair https_dir "servers, HTTPS (SSL_CERT_DIR) vs curl -s" 0.7 le "$RUNS" "$WARMUP" \
  "$BIN --api $API_HTTPS servers" "$servers_ok" "$CURL -s $API_HTTPS/servers" "$curl_ok"
LAUNCH=(env "SSL_CERT_FILE=$pki/ca.pem")
NOTE="SSL_CERT_FILE = the local CA's certificate file"
pair https_file "servers, HTTPS (SSL_CERT_FILE) vs curl -s" 0.7 le "$RUNS" "$WARMUP" \
  "$BIN --api $API_HTTPS servers" "$servers_ok" "$CURL -s $API_HTTPS/servers" "$curl_ok"
if [ $ns_ok = 1 ]; then
  LAUNCH=("${NS[@]}")
  NOTE="no SSL_CERT_* variables; /etc/ssl/certs replaced, in a private mount namespace, by a copy with the local CA added"
  # Outside the namespace the local CA is not trusted: the request must fail there.
  if "$CURL" -s -o /dev/null "$API_HTTPS/servers"; then
    NOTE="$NOTE; WARNING: the local CA is already trusted outside the namespace"
  else
    NOTE="$NOTE (outside it, curl -s fails verification: exit $("$CURL" -s -o /dev/null "$API_HTTPS/servers"; echo $?))"
  fi
  pair https_sys "servers, HTTPS (system defaults) vs curl -s" 0.7 le "$RUNS" "$WARMUP" \
    "$BIN --api $API_HTTPS servers" "$servers_ok" "$CURL -s $API_HTTPS/servers" "$curl_ok"
  LAUNCH=(env)
else
  say "bench: servers over HTTPS with the system defaults: $ns_note"
  case_row https_sys "servers, HTTPS (system defaults) vs curl -s" 0.7 - - le skipped "$ns_note"
fi

# 4. A long server list: the program's table against curl piped into jq.
NOTE="$BIG_COUNT servers, $(wc -c <"$tmp/big.json") bytes; reference peak RSS is the largest process of the pipeline (jq)"
ROWS=$BIG_COUNT  # every server must be in the table
pair big "servers ×$BIG_COUNT vs curl -s piped to jq" 0.25 le "$BIG_RUNS" 1 \
  "$BIN --api $API_BIG servers" '^To connect:' \
  "sh -c \"$CURL -s $API_BIG/servers | $JQ '.servers|length'\"" "^$BIG_COUNT\$"
# The same request by curl alone: how much of it is the transfer itself.
# Memory is held against the body: at most 2.5 times its size.
big_bytes=$(wc -c <"$tmp/big.json")
NOTE="curl -s -o /dev/null: the transfer alone; memory target against the $big_bytes-byte body"
pair big_curl "servers ×$BIG_COUNT vs curl -s -o /dev/null" 2.5 "x2.5@$big_bytes" "$BIG_RUNS" 1 \
  "$BIN --api $API_BIG servers" '^To connect:' "$CURL -s -o /dev/null -w %{http_code} $API_BIG/servers" '^200$'
ROWS=

# 4b. Answers past the 64 MiB cap: at most 3 s and 256 MB for every command.
HOSTILE_RUNS=${BENCH_HOSTILE_RUNS:-5}
API_ROOT=http://127.0.0.1:$http_port
offline_ok='^ch-zrh-01 '
NOTE="100 MB of {\"id\":\"x\"} entries, past the 64 MiB cap: a failed call, the offline warning and table"
single hostile_small_servers "servers, 100 MB of small entries" @3000 @262144 "$HOSTILE_RUNS" \
  "$BIN --api $API_ROOT/small servers" "$offline_ok"
NOTE="100 MB of {} entries (33 million), past the 64 MiB cap: a failed call, the offline warning and table"
single hostile_empty_servers "servers, 100 MB of empty objects" @3000 @262144 "$HOSTILE_RUNS" \
  "$BIN --api $API_ROOT/empty servers" "$offline_ok"
NOTE="status 401 with a 100 MB text body, past the 64 MiB cap: a failed call, nothing of the body printed"
single hostile_login_refusal "login, 100 MB refusal" @3000 @262144 "$HOSTILE_RUNS" \
  "$BIN --api $API_ROOT/refuse --email a@b.c --pass p login" 'Connection failure: .*larger than the limit of 64 MiB'
NOTE="100 MB of small entries as the sign-in answer (status 200): a failed call at the cap"
single hostile_small_login "login, 100 MB answer" @3000 @262144 "$HOSTILE_RUNS" \
  "$BIN --api $API_ROOT/small --email a@b.c --pass p login" 'Connection failure: .*larger than the limit'
NOTE="100 MB of small entries as the profile: a failed call at the cap"
single hostile_small_status "status, 100 MB answer" @3000 @262144 "$HOSTILE_RUNS" \
  "$BIN --api $API_ROOT/small status" 'Failed to reach API: .*larger than the limit'
NOTE="100 MB of small entries with status 500 as the tunnel session: a failed call at the cap"
single hostile_small_connect "connect, 100 MB answer" @3000 @262144 "$HOSTILE_RUNS" \
  "$BIN --api $API_ROOT/small connect" 'CONNECTION FAILED: Post .*larger than the limit'
NOTE=

# 5. The other commands that make a request, for the record.
NOTE="session file in a temporary HOME; reference sends the same Bearer token"
pair status "status vs curl -s (same request)" - le "$RUNS" "$WARMUP" \
  "$BIN --api $API_HTTP status" 'ana@example\.com' \
  "$CURL -s -H 'Authorization: Bearer tok' $API_HTTP/user/profile" '"email"'
NOTE="writes the session file in the temporary HOME each run"
pair login "login vs curl -s (same request)" - le "$RUNS" "$WARMUP" \
  "$BIN --api $API_HTTP --email ana@example.com --pass secret login" 'LOGIN SUCCESSFUL' \
  "$CURL -s -H 'Content-Type: application/json' -d '{\"email\":\"ana@example.com\",\"password\":\"secret\"}' $API_HTTP/auth/login" '"accessToken"'

say "bench: connect"
connect_cmd="bash $here/connect-wrapper.sh $BIN $API_HTTP"
connect_ref="$CURL -s -H 'Content-Type: application/json' -H 'Authorization: Bearer tok' -d '{\"protocol\":\"wireguard\",\"serverId\":\"in-mum-01\"}' $API_HTTP/vpn/session"
if ! timeout 120 bash "$here/connect-wrapper.sh" "$BIN" "$API_HTTP" >/dev/null 2>&1; then
  case_row connect "connect, start to exit after Ctrl+C" - - - le failed "the wrapper did not see the report and the closing lines"
  failed=1
elif ! time_case connect "$CONNECT_RUNS" 1 "$connect_cmd"; then
  case_row connect "connect, start to exit after Ctrl+C" - - - le failed "hyperfine failed (a run without the report or the closing lines)"
  failed=1
else
  rss_vals=()
  for ((i = 0; i < RSS_RUNS; i++)); do
    bash "$here/connect-wrapper.sh" "$BIN" "$API_HTTP" "$tmp/rss-connect.txt" >/dev/null 2>&1
    rss_vals+=("$(tail -n1 "$tmp/rss-connect.txt")")
  done
  rss_connect=$(printf '%s\n' "${rss_vals[@]}" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
  note="includes the program's fixed pauses (400 + 300 ms before the report, 200 ms after Ctrl+C); reference memory: curl -s with the same POST"
  if [ "$NAIVE_RUNS" -gt 0 ]; then
    lost=0
    for ((i = 0; i < NAIVE_RUNS; i++)); do
      timeout 30 bash "$here/connect-wrapper.sh" --naive "$BIN" "$API_HTTP" >/dev/null 2>&1 || lost=$((lost + 1))
    done
    note="$note; SIGINT sent the moment the \"Tunnel active\" line was read ended the program without its closing lines in $lost of $NAIVE_RUNS runs (the timed runs wait until the program holds SIGINT)"
  fi
  case_row connect "connect, start to exit after Ctrl+C" - "$rss_connect" "$(rss_kb "$connect_ref")" le ok "$note"
fi

# --- the table ---------------------------------------------------------------------------

echo "load at the end: $(uptime)" | tee -a "$out/machine.txt" >&2
echo
cat "$out/machine.txt"
echo
"$PY" "$here/summarize.py" "$out" || failed=1
if [ -n "${BENCH_OUT:-}" ]; then say "bench: results kept in $out"; fi
exit $failed
