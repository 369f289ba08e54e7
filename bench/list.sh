#!/usr/bin/env bash
# Reading answers: two builds of tovran-vpn side by side with curl, in one
# run, against the same local servers. See bench/README.md.
#
# usage: bench/list.sh BEFORE_BUILD_DIR [AFTER_BUILD_DIR]   (after: build)
#
# Settings (environment):
#   LIST_RUNS=10        timed runs per command for the 100,000-server list
#   LIST_SMALL_RUNS=40  timed runs per command for the small requests
#   LIST_RSS_RUNS=3     runs per command for peak memory (the median is kept)
#   LIST_COUNT=100000   servers in the long list
#
# Prints the machine, then one Markdown table per group. Exits 0 when every
# case ran, 2 when the suite could not start.

set -u -o pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
say() { printf '%s\n' "$*" >&2; }
die() {
  say "list: $*"
  exit 2
}

[ $# -ge 1 ] || die "usage: bench/list.sh BEFORE_BUILD_DIR [AFTER_BUILD_DIR]"
BEFORE_SRC=$1/builds/desktop/tovran-vpn
AFTER_SRC=${2:-build}/builds/desktop/tovran-vpn
[ -x "$BEFORE_SRC" ] || die "no program at $BEFORE_SRC"
[ -x "$AFTER_SRC" ] || die "no program at $AFTER_SRC"
RUNS=${LIST_RUNS:-10}
SMALL_RUNS=${LIST_SMALL_RUNS:-40}
RSS_RUNS=${LIST_RSS_RUNS:-3}
COUNT=${LIST_COUNT:-100000}
for tool in hyperfine curl nginx python3 jq /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || die "$tool is missing (apt-get install hyperfine curl nginx-light python3 jq time)"
done

unset http_proxy https_proxy HTTPS_PROXY all_proxy ALL_PROXY TOVRANE_API_URL
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1

tmp=$(mktemp -d /tmp/tovran-list.XXXXXX)
chmod 755 "$tmp"
pids=()
# shellcheck disable=SC2317  # called through the EXIT trap
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Copies, so that a rebuild during the run cannot change what is measured.
mkdir -p "$tmp/bin" "$tmp/home/.tovrane" "$tmp/www" "$tmp/nginx"
if ! cp "$BEFORE_SRC" "$tmp/bin/before" || ! cp "$AFTER_SRC" "$tmp/bin/after"; then
  die "cannot copy the programs"
fi
BEFORE=$tmp/bin/before
AFTER=$tmp/bin/after
export HOME=$tmp/home
printf '%s\n' '{"accessToken":"tok","userEmail":"ana@example.com","userName":"Ana","plan":"pro","savedAt":"2025-01-01T00:00:00Z"}' \
  >"$HOME/.tovrane/session.json"

{
  echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "cpu:     $(nproc) × $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)"
  echo "kernel:  $(uname -sr); curl $(curl --version | head -n1 | cut -d' ' -f2); $(nginx -v 2>&1 | cut -d' ' -f3)"
  echo "before:  $BEFORE_SRC ($(stat -c %s "$BEFORE_SRC") bytes)"
  echo "after:   $AFTER_SRC ($(stat -c %s "$AFTER_SRC") bytes)"
  echo "load:    $(uptime)"
}

# --- the servers --------------------------------------------------------------------

# The Python service (bench/server.py): every route of the suite.
python3 "$here/server.py" --small 6 --big "$COUNT" --ready "$tmp/ports" --dump-big "$tmp/www/big.json" \
  >"$tmp/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do
  [ -s "$tmp/ports" ] && break
  sleep 0.1
done
[ -s "$tmp/ports" ] || die "the Python service did not start: $(cat "$tmp/server.log")"
read -r py_port _ <"$tmp/ports"
PY=http://127.0.0.1:$py_port

# Hostile answers, as files nginx sends.
python3 - "$tmp/www" <<'EOF' || die "could not write the hostile answers"
import gzip, sys, zlib
www = sys.argv[1]
MiB = 1 << 20
# A gzip bomb: 1 GiB of white space inside a list, 1 MB on the wire.
with open(www + "/bomb.gz", "wb") as f:
    z = zlib.compressobj(9, zlib.DEFLATED, 31)
    f.write(z.compress(b'{"servers":['))
    block = b" " * (16 * MiB)
    for _ in range(64):
        f.write(z.compress(block))
    f.write(z.flush())
# Deep nesting: 60 MiB of "[".
with open(www + "/deep.json", "wb") as f:
    f.write(b"[" * (60 * MiB))
# One endless string: a server id that never ends, 1 GiB inflated.
with open(www + "/string.gz", "wb") as f:
    z = zlib.compressobj(9, zlib.DEFLATED, 31)
    f.write(z.compress(b'{"servers":[{"id":"'))
    block = b"x" * (16 * MiB)
    for _ in range(64):
        f.write(z.compress(block))
    f.write(z.flush())
# Just under 64 MiB of empty objects: a whole answer of 22 million rows.
n = (64 * MiB - 32) // 3
with open(www + "/empty.json", "wb") as f:
    f.write(b'{"servers":[{}' + b",{}" * (n - 1) + b"]}")
EOF

# nginx: the long list and the hostile files as static files.
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
user_line=
[ "$(id -u)" = 0 ] && user_line="user $(id -un) $(id -gn);"
cat >"$tmp/nginx/nginx.conf" <<EOF
daemon off;
worker_processes 1;
$user_line
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  default_type application/json;
  sendfile on;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /big/servers { alias $tmp/www/big.json; }
    location = /bomb/servers { alias $tmp/www/bomb.gz; add_header Content-Encoding gzip; }
    location = /deep/servers { alias $tmp/www/deep.json; }
    location = /string/servers { alias $tmp/www/string.gz; add_header Content-Encoding gzip; }
    location = /empty/servers { alias $tmp/www/empty.json; }
  }
}
EOF
nginx -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" >"$tmp/nginx/out.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$nginx_port/big/servers" && break
  sleep 0.1
done
NG=http://127.0.0.1:$nginx_port
curl -s -o /dev/null "$NG/big/servers" || die "nginx did not start: $(cat "$tmp/nginx/error.log")"
big_bytes=$(stat -c %s "$tmp/www/big.json")

# --- measuring ----------------------------------------------------------------------------

# median_ms FILE NAME: the median of one command's runs in a hyperfine export.
median_ms() {
  jq -r --arg n "$2" '.results[] | select(.command == $n) | .median * 1000 | . * 10 | round / 10' "$1"
}

# rss_mb CMD: the median peak resident set size of RSS_RUNS runs, in MB
# (CMD is split into words as a shell would, quotes included).
rss_mb() {
  local i
  local -a argv
  eval "argv=($1)"
  for ((i = 0; i < RSS_RUNS; i++)); do
    /usr/bin/time -v -o "$tmp/rss.txt" "${argv[@]}" >/dev/null 2>&1 </dev/null
    sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$tmp/rss.txt"
  done | sort -n | awk '{v[NR] = $1} END {printf "%.1f", v[int((NR + 1) / 2)] / 1000}'
}

# three ID RUNS URL_ARGS CURL_ARGS: before, after and curl in one hyperfine
# invocation (its runs go in turn through the three), output to /dev/null.
three() {
  local id=$1 runs=$2 tovran=$3 reference=$4
  hyperfine -N --style none --runs "$runs" --warmup 2 --export-json "$tmp/$id.json" \
    -n before "$BEFORE $tovran" -n after "$AFTER $tovran" -n curl "curl $reference" \
    </dev/null >/dev/null 2>&1 || return 1
}

echo
echo "### Run time and peak memory (medians)"
echo
echo "| case | before ms | after ms | curl ms | before / curl | after / curl | before MB | after MB | curl MB |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
row() {
  local id=$1 label=$2 runs=$3 tovran=$4 reference=$5 b a c
  say "list: $label"
  if ! three "$id" "$runs" "$tovran" "$reference"; then
    echo "| $label | failed | | | | | | | |"
    return
  fi
  b=$(median_ms "$tmp/$id.json" before)
  a=$(median_ms "$tmp/$id.json" after)
  c=$(median_ms "$tmp/$id.json" curl)
  echo "| $label | $b | $a | $c | $(jq -n "$b / $c * 100 | round / 100")× | $(jq -n "$a / $c * 100 | round / 100")× |" \
    "$(rss_mb "$BEFORE $tovran") | $(rss_mb "$AFTER $tovran") | $(rss_mb "curl $reference") |"
}
row big_py "servers ×$COUNT, Python server" "$RUNS" "--api $PY/big servers" "-s -o /dev/null $PY/big/servers"
row big_ng "servers ×$COUNT, nginx" "$RUNS" "--api $NG/big servers" "-s -o /dev/null $NG/big/servers"
row small "servers, 6 (Python)" "$SMALL_RUNS" "--api $PY/api servers" "-s -o /dev/null $PY/api/servers"
row status "status (Python)" "$SMALL_RUNS" "--api $PY/api status" \
  "-s -o /dev/null -H 'Authorization: Bearer tok' $PY/api/user/profile"
row login "login (Python)" "$SMALL_RUNS" "--api $PY/api --email ana@example.com --pass secret login" \
  "-s -o /dev/null -H 'Content-Type: application/json' -d '{\"email\":\"ana@example.com\",\"password\":\"secret\"}' $PY/api/auth/login"
echo
echo "The long list is $big_bytes bytes ($(awk -v b="$big_bytes" 'BEGIN {printf "%.1f", b / 1e6}') MB)."

echo
echo "### Hostile answers: peak memory and time of one command (medians of $RSS_RUNS)"
echo
echo "| answer | before MB | after MB | before ms | after ms | after prints |"
echo "|---|---:|---:|---:|---:|---|"
# shellcheck disable=SC2086  # the argument string is split on purpose
hostile() {
  local label=$1 args=$2 t0 t1 tb ta shown
  say "list: $label"
  t0=$(date +%s%N)
  $BEFORE $args >/dev/null 2>&1 </dev/null
  t1=$(date +%s%N)
  tb=$(((t1 - t0) / 1000000))
  t0=$(date +%s%N)
  $AFTER $args >"$tmp/hostile.out" 2>&1 </dev/null
  t1=$(date +%s%N)
  ta=$(((t1 - t0) / 1000000))
  if grep -q 'offline fallback' "$tmp/hostile.out"; then
    shown="failed call: offline warning and table"
  elif grep -q '^To connect:' "$tmp/hostile.out"; then
    shown="the service table ($(grep -c ' ms     ' "$tmp/hostile.out") rows)"
  else
    shown="the offline table"
  fi
  rm -f "$tmp/hostile.out"
  echo "| $label | $(rss_mb "$BEFORE $args") | $(rss_mb "$AFTER $args") | $tb | $ta | $shown |"
}
hostile "gzip bomb (1 GiB inflated)" "--api $NG/bomb servers"
hostile "100 MB without a length" "--api $PY/nolength servers"
hostile "deep nesting (60 MiB of [)" "--api $NG/deep servers"
hostile "one endless string (gzip, 1 GiB inflated)" "--api $NG/string servers"
hostile "64 MiB list of {}" "--api $NG/empty servers"
echo
echo "load at the end: $(uptime)"
