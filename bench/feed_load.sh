#!/usr/bin/env bash
# Feed load benchmark: wrk against "/now" with a new connection per request (the
# feed closes every connection), next to nginx serving the same JSON body with
# keep-alive off. Both run on loopback, started here. Prints requests/s of each,
# the ratio, and whether the 1.5 s poll tick kept its cadence under the load.
#
#   bench/feed_load.sh [seconds] [connections]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMASONG_BUILD_DIR:-$root/build}
seconds=${1:-10}
connections=${2:-64}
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
"$bench_bin" "$lport" $((seconds + 8)) > "$work/feed.out" &
pids+=($!)
for _ in $(seq 50); do grep -q ready "$work/feed.out" 2>/dev/null && break; sleep 0.1; done

curl -s -H "Host: 127.0.0.1:$lport" "http://127.0.0.1:$lport/now" > "$work/now.json"

# nginx with the same body; one worker per core, no keep-alive.
nport=$(free_port)
mkdir -p "$work/www" "$work/tmp"
cp "$work/now.json" "$work/www/now"
cat > "$work/nginx.conf" <<CONF
user root;
worker_processes ${NGINX_WORKERS:-auto};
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
nginx -c "$work/nginx.conf" -p "$work" &
pids+=($!)
sleep 0.5

run_wrk() { wrk -t2 -c"$connections" -d"${seconds}s" -H "Connection: close" "$1" | awk '/Requests\/sec/ {print $2}'; }

feed_rps=$(run_wrk "http://127.0.0.1:$lport/now")
nginx_rps=$(run_wrk "http://127.0.0.1:$nport/now")

wait "${pids[0]}" 2>/dev/null || true
echo "body: $(wc -c < "$work/now.json") bytes, $connections connections, ${seconds}s each, connection per request"
printf 'lumasong /now: %10.0f requests/s\n' "$feed_rps"
printf 'nginx (%s workers): %10.0f requests/s\n' "${NGINX_WORKERS:-auto}" "$nginx_rps"
python3 -c "print('ratio lumasong/nginx: %.2f' % ($feed_rps / $nginx_rps))"
echo "poll tick under load: $(grep ticks "$work/feed.out")"
