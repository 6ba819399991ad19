#!/usr/bin/env bash
# Feed load benchmark, all on loopback, everything started here:
#  1. wrk against "/now" with a new connection per request (the feed closes
#     every connection), next to nginx serving the same JSON body with one
#     worker and keep-alive off: requests/s, p99 latency, the ratio;
#  2. push latency: from a source's report of a new track until a client held
#     in a long poll and a client on "/events" have it, for a local player and
#     for Roon;
#  3. 1,000 event streams and 1,000 idle half-open connections at once: memory,
#     idle CPU, "/now" still answering, one change reaching every stream;
#  4. whether the 1.5 s poll tick kept its cadence through all of it.
#
#   bench/feed_load.sh [seconds] [connections] [streams]
#
# FEED_LOAD_ROUNDS=n runs part 1 n times, lumasong and nginx taking turns, and
# prints every round, the load average before it and the median ratio (the
# machine's other work moves single figures a lot); FEED_LOAD_PUSH=0 leaves
# out parts 2 and 3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMASONG_BUILD_DIR:-$root/build}
seconds=${1:-10}
connections=${2:-64}
streams=${3:-1000}
bench_bin=$build/bench/lumasong_feed_bench
[ -x "$bench_bin" ] || { echo "build first: $bench_bin is missing" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }
command -v nginx >/dev/null || { echo "nginx is missing (apt-get install nginx-light)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/lumasong-bench-bus
lport=$(free_port)
mkfifo "$work/commands"
exec 3<>"$work/commands" # keeps the bench's input open between writers
"$bench_bin" "$lport" 3600 < "$work/commands" > "$work/feed.out" 3>&- &
feed_pid=$!
pids+=($feed_pid)
for _ in $(seq 50); do grep -q ready "$work/feed.out" 2>/dev/null && break; sleep 0.1; done
echo "music Bench Title" > "$work/commands"
sleep 0.2

curl -s -H "Host: 127.0.0.1:$lport" "http://127.0.0.1:$lport/now" > "$work/now.json"

# nginx with the same body; one worker, no keep-alive.
nport=$(free_port)
mkdir -p "$work/www" "$work/tmp"
cp "$work/now.json" "$work/www/now"
cat > "$work/nginx.conf" <<CONF
user root;
worker_processes ${NGINX_WORKERS:-1};
daemon off;
pid $work/nginx.pid;
error_log $work/nginx.err;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  server {
    listen 127.0.0.1:$nport;
    root $work/www;
    location = /now { default_type "application/json; charset=utf-8"; add_header Cache-Control no-store; }
  }
}
CONF
# Not holding the command pipe open: the end of its input ends the bench.
nginx -c "$work/nginx.conf" -p "$work" 3>&- &
pids+=($!)
sleep 0.5

# Prints "requests/s p99" of one wrk run.
run_wrk() {
  wrk -t2 -c"$connections" -d"${seconds}s" --latency -H "Connection: close" "$1" |
    awk '/Requests\/sec/ {rps=$2} $1=="99%" {p99=$2} END {print rps, p99}'
}

echo "body: $(wc -c < "$work/now.json") bytes, $connections connections, ${seconds}s each, connection per request"
rounds=${FEED_LOAD_ROUNDS:-1}
ratios=()
for round in $(seq "$rounds"); do
  load=$(cut -d' ' -f1 /proc/loadavg)
  read -r feed_rps feed_p99 < <(run_wrk "http://127.0.0.1:$lport/now")
  read -r nginx_rps nginx_p99 < <(run_wrk "http://127.0.0.1:$nport/now")
  [ "$rounds" -gt 1 ] && echo "round $round (load average $load before it):"
  printf 'lumasong /now:          %10.0f requests/s, p99 %s\n' "$feed_rps" "$feed_p99"
  printf 'nginx (%s worker):       %10.0f requests/s, p99 %s\n' "${NGINX_WORKERS:-1}" "$nginx_rps" "$nginx_p99"
  ratio=$(python3 -c "print('%.2f' % ($feed_rps / $nginx_rps))")
  echo "ratio lumasong/nginx: $ratio"
  ratios+=("$ratio")
done
if [ "$rounds" -gt 1 ]; then
  python3 -c "import statistics, sys; print('median ratio of %d rounds: %.2f' % (len(sys.argv) - 1, statistics.median(map(float, sys.argv[1:]))))" "${ratios[@]}"
fi

if [ "${FEED_LOAD_PUSH:-1}" != 0 ]; then
  python3 "$root/bench/push_check.py" "$lport" "$feed_pid" "$work/commands" "$work/feed.out" latency 20
  python3 "$root/bench/push_check.py" "$lport" "$feed_pid" "$work/commands" "$work/feed.out" streams "$streams"
fi

exec 3>&- # the end of its input ends the bench, which then reports its tick
wait "$feed_pid" 2>/dev/null || true
echo "poll tick under load: $(grep ticks "$work/feed.out" || echo "not reported")"
