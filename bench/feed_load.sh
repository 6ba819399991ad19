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
# FEED_LOAD_ROUNDS=n (default 2) runs part 1 n times; odd rounds run lumasong
# first, even rounds nginx first, and every run starts once the TIME_WAIT
# sockets of the one before have drained (up to 90 s; FEED_LOAD_TIME_WAIT_LEFT
# is how many may be left, default 200). It prints every run, the load average
# before it, and the median ratio and p99 per order and over both (the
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

# Every request leaves a socket in TIME_WAIT on loopback for 60 s; a run that
# starts among tens of thousands of them is slower than one that starts
# without. Before each run, wait until those of the last one have gone.
time_wait_count() { ss -Htan state time-wait 2>/dev/null | wc -l; }
drain_time_wait() {
  local waited=0
  while [ "$(time_wait_count)" -gt "${FEED_LOAD_TIME_WAIT_LEFT:-200}" ] && [ "$waited" -lt 90 ]; do
    sleep 1
    waited=$((waited + 1))
  done
  echo "$waited"
}

# p99 from wrk ("12.85ms", "1.02s", "850.00us") in milliseconds.
to_ms() { python3 -c "import re,sys; v,u=re.match(r'([0-9.]+)(us|ms|s)',sys.argv[1]).groups(); print(float(v)*{'us':0.001,'ms':1,'s':1000}[u])" "$1"; }

echo "body: $(wc -c < "$work/now.json") bytes, $connections connections, ${seconds}s each, connection per request"
echo "each run starts with TIME_WAIT drained; rounds alternate which server runs first"
rounds=${FEED_LOAD_ROUNDS:-2}
results="$work/results"
: > "$results"
for round in $(seq "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then order="lumasong nginx"; else order="nginx lumasong"; fi
  echo "round $round (${order%% *} first):"
  for server in $order; do
    waited=$(drain_time_wait)
    load=$(cut -d' ' -f1 /proc/loadavg)
    if [ "$server" = lumasong ]; then url="http://127.0.0.1:$lport/now"; else url="http://127.0.0.1:$nport/now"; fi
    read -r rps p99 < <(run_wrk "$url")
    printf '  %-9s %10.0f requests/s, p99 %-9s (waited %2d s for TIME_WAIT to drain, load average %s)\n' \
      "$server" "$rps" "$p99" "$waited" "$load"
    echo "$round ${order%% *} $server $rps $(to_ms "$p99")" >> "$results"
  done
done
python3 - "$results" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
by_round = {}
for rnd, first, server, rps, p99 in rows:
    by_round.setdefault((rnd, first), {})[server] = (float(rps), float(p99))
def summary(label, pairs):
    if not pairs:
        return
    ratios = [l[0] / n[0] for l, n in pairs]
    print("%s: median ratio lumasong/nginx %.2f over %d rounds (%s); p99 median lumasong %.2f ms, nginx %.2f ms"
          % (label, statistics.median(ratios), len(ratios), " ".join("%.2f" % r for r in ratios),
             statistics.median(l[1] for l, n in pairs), statistics.median(n[1] for l, n in pairs)))
pairs = {"lumasong": [], "nginx": []}
for (rnd, first), servers in by_round.items():
    if "lumasong" in servers and "nginx" in servers:
        pairs[first].append((servers["lumasong"], servers["nginx"]))
summary("lumasong first", pairs["lumasong"])
summary("nginx first   ", pairs["nginx"])
summary("both orders   ", pairs["lumasong"] + pairs["nginx"])
PY

if [ "${FEED_LOAD_PUSH:-1}" != 0 ]; then
  python3 "$root/bench/push_check.py" "$lport" "$feed_pid" "$work/commands" "$work/feed.out" latency 20
  python3 "$root/bench/push_check.py" "$lport" "$feed_pid" "$work/commands" "$work/feed.out" streams "$streams"
fi

exec 3>&- # the end of its input ends the bench, which then reports its tick
wait "$feed_pid" 2>/dev/null || true
echo "poll tick under load: $(grep ticks "$work/feed.out" || echo "not reported")"
