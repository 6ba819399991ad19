#!/usr/bin/env bash
# Checks that the feed advertises itself as "_lumasong._tcp" through the Avahi
# daemon, withdraws the advertisement when it stops, and keeps serving (and
# stops cleanly) when the daemon goes away, when the bus has no daemon and when
# there is no bus at all; a feed on loopback only is not advertised.
#
# Everything runs in network, mount (and, where possible, PID) namespaces this
# script makes itself: a veth pair is the only multicast-capable link, /run is
# a private tmpfs holding the private D-Bus system bus, Avahi's pid file and
# socket and all scratch files, so nothing reaches the machine's interfaces,
# its system bus or its Avahi daemon, and nothing is left behind.
#
# Usage: dnssd_netns.sh PATH/TO/lumasong
# Exits 77 (skipped) when not root or when the namespaces cannot be made.

skip_code=77
binary=${1:-}
here=$(cd "$(dirname "$0")" && pwd)
export PATH="$PATH:/usr/sbin:/sbin"

if [ "${LUMASONG_DNSSD_INSIDE:-}" != 1 ]; then
  skip() {
    echo "SKIP: $*"
    exit "$skip_code"
  }
  if [ -z "$binary" ] || [ ! -x "$binary" ]; then
    echo "usage: $0 PATH/TO/lumasong" >&2
    exit 2
  fi
  [ "$(id -u)" -eq 0 ] || skip "needs root to create its own network namespace"
  for tool in unshare ip mount dbus-daemon dbus-send avahi-daemon avahi-browse curl timeout; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
  done
  unshare -n -m true 2>/dev/null || skip "cannot create a network and mount namespace (unshare -n -m failed)"
  # The child gets SIGKILL if this process dies (e.g. on a test timeout); in
  # its own PID namespace that takes every daemon it started along with it.
  flags=(-n -m --propagation private --fork --kill-child)
  if unshare -n -m -p --fork --mount-proc true 2>/dev/null; then
    flags+=(-p --mount-proc)
  fi
  export LUMASONG_DNSSD_INSIDE=1
  exec unshare "${flags[@]}" "$0" "$@"
fi

# ---- inside the namespaces ----

hostname=lumasong-dnssd-test
service_type=_lumasong._tcp
address=10.213.7.1

work=/run/lumasong-dnssd
pids=()

stop_pid() { # pid: SIGTERM, then SIGKILL after 5 s
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  forget_pid "$pid"
  return 0
}

forget_pid() { # pid: no longer ours to stop
  local kept=() p
  for p in "${pids[@]}"; do
    [ "$p" = "$1" ] || kept+=("$p")
  done
  pids=("${kept[@]}")
}

cleanup() {
  local i
  while [ ${#pids[@]} -gt 0 ]; do
    stop_pid "${pids[-1]}"
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAIL: $*"
  local log
  for log in "$work"/*.log "$work"/*/lumasong.log; do
    [ -s "$log" ] || continue
    echo "---- ${log#"$work"/} ----"
    tail -n 40 "$log"
  done
  exit 1
}

ok() { echo "ok - $*"; }

wait_until() { # tries delay command...: true once the command succeeds
  local tries=$1 delay=$2 i
  shift 2
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep "$delay"
  done
  return 1
}

# Network: loopback for HTTP, a veth pair for multicast (loopback has none).
ip link set lo up || fail "cannot bring up lo"
ip link add lsa type veth peer name lsb || fail "cannot create the veth pair"
ip addr add "$address/24" dev lsa || fail "cannot address lsa"
ip link set lsa up && ip link set lsb up || fail "cannot bring up the veth pair"

# Private /run: pid files and sockets never clash with the host's.
mount -t tmpfs -o mode=0755 lumasong-dnssd /run || fail "cannot mount a tmpfs over /run"
mkdir -p "$work" || fail "cannot create $work"

# A private system bus.
bus_socket=$work/bus.socket
bus=unix:path=$bus_socket
sed "s|@SOCKET@|$bus_socket|" "$here/dnssd/bus.conf.in" >"$work/bus.conf" || fail "cannot write the bus config"
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile --nosyslog >"$work/dbus.log" 2>&1 &
pids+=($!)
wait_until 100 0.1 test -S "$bus_socket" || fail "the private bus did not start"
ok "private system bus"

# Avahi on that bus, on the veth pair only.
sed "s|@HOSTNAME@|$hostname|" "$here/dnssd/avahi-daemon.conf.in" >"$work/avahi.conf" || fail "cannot write the Avahi config"
avahi_running() { # the server reports AVAHI_SERVER_RUNNING (2)
  DBUS_SYSTEM_BUS_ADDRESS=$bus timeout 5 dbus-send --system --print-reply --reply-timeout=2000 \
    --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetState 2>/dev/null | grep -q 'int32 2$'
}
avahi_pid=
start_avahi() {
  DBUS_SYSTEM_BUS_ADDRESS=$bus avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title \
    -f "$work/avahi.conf" >>"$work/avahi.log" 2>&1 &
  avahi_pid=$!
  pids+=($avahi_pid)
  wait_until 100 0.2 avahi_running || fail "the Avahi daemon did not reach the running state"
  ok "Avahi daemon running"
}
stop_avahi() {
  stop_pid "$avahi_pid"
  ok "Avahi daemon stopped"
}
start_avahi

# Resolved "_lumasong._tcp" entries, one per line:
# =;interface;protocol;name;type;domain;host;address;port;txt
browse() {
  DBUS_SYSTEM_BUS_ADDRESS=$bus timeout 15 avahi-browse -rptk "$service_type" 2>>"$work/browse.log" | grep '^=' || true
}
advertised_on() { # port: an entry for this port exists
  browse | awk -F';' -v port="$1" '$9 == port { found = 1 } END { exit !found }'
}
withdrawn() { # no entry is left (resolved or not)
  ! DBUS_SYSTEM_BUS_ADDRESS=$bus timeout 15 avahi-browse -ptk "$service_type" 2>>"$work/browse.log" | grep -q '^+'
}

lumasong_pid=
start_lumasong() { # name port bus-address [listen-address]
  local dir=$work/$1
  mkdir -p "$dir/config/Lumasong" "$dir/data" "$dir/runtime" && chmod 700 "$dir/runtime" || fail "cannot create $dir"
  printf '[General]\nport=%s\n' "$2" >"$dir/config/Lumasong/Lumasong.conf"
  [ -z "${4:-}" ] || printf 'listenAddress=%s\n' "$4" >>"$dir/config/Lumasong/Lumasong.conf"
  env -u DISPLAY -u WAYLAND_DISPLAY \
    HOME="$dir" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/runtime" \
    QT_QPA_PLATFORM=offscreen TZ=UTC \
    DBUS_SYSTEM_BUS_ADDRESS="$3" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumasong-test-session \
    "$binary" --headless >"$dir/lumasong.log" 2>&1 </dev/null &
  lumasong_pid=$!
  pids+=($lumasong_pid)
}

healthy() { # port
  kill -0 "$lumasong_pid" 2>/dev/null || return 1
  curl -fsS --noproxy '*' --max-time 3 -o /dev/null "http://127.0.0.1:$1/health" 2>/dev/null
}

expect_healthy() { # port what
  wait_until 150 0.2 healthy "$1" || fail "$2: the feed did not answer /health"
  ok "$2: /health answers"
}

stop_lumasong() { # what: SIGTERM must end it within 10 s with exit code 0
  local i rc
  kill -TERM "$lumasong_pid" 2>/dev/null || fail "$1: lumasong ended early"
  for ((i = 0; i < 100; i++)); do
    kill -0 "$lumasong_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$lumasong_pid" 2>/dev/null; then
    fail "$1: lumasong did not stop within 10 s of SIGTERM"
  fi
  wait "$lumasong_pid"
  rc=$?
  forget_pid "$lumasong_pid"
  [ "$rc" -eq 0 ] || fail "$1: lumasong exited with $rc"
  ok "$1: stops cleanly"
}

# 1. With the daemon: advertised under the Avahi host name on the feed's
#    port, without TXT records, and withdrawn on stop.
port=18765
start_lumasong advertised "$port" "$bus"
expect_healthy "$port" "with Avahi"
wait_until 40 0.5 advertised_on "$port" || fail "with Avahi: no $service_type service on port $port"
entry=$(browse | awk -F';' -v port="$port" '$9 == port' | head -n 1)
echo "   $entry"
IFS=';' read -r _ _ protocol name type domain host addr entry_port txt <<<"$entry"
[ "$protocol" = IPv4 ] || fail "with Avahi: protocol '$protocol', expected IPv4"
[ "$name" = "$hostname" ] || fail "with Avahi: service name '$name', expected the host name '$hostname'"
[ "$type" = "$service_type" ] || fail "with Avahi: type '$type', expected '$service_type'"
[ "$domain" = local ] || fail "with Avahi: domain '$domain', expected 'local'"
[ "$host" = "$hostname.local" ] || fail "with Avahi: host '$host', expected '$hostname.local'"
[ "$addr" = "$address" ] || fail "with Avahi: address '$addr', expected '$address'"
[ "$entry_port" = "$port" ] || fail "with Avahi: port '$entry_port', expected '$port'"
[ -z "$txt" ] || fail "with Avahi: unexpected TXT records $txt"
count=$(browse | awk -F';' '$5 == "'"$service_type"'"' | wc -l)
[ "$count" -eq 1 ] || fail "with Avahi: $count resolved entries, expected exactly one"
ok "with Avahi: advertised as '$name' $type on port $port"
stop_lumasong "with Avahi"
wait_until 20 0.5 withdrawn || fail "with Avahi: the service is still listed after lumasong stopped"
ok "with Avahi: advertisement withdrawn on stop"

# 2. The daemon restarts while the feed advertises: the feed keeps serving
#    and is advertised again once the daemon is back.
port=18766
start_lumasong daemon-restarts "$port" "$bus"
expect_healthy "$port" "daemon restarts"
wait_until 40 0.5 advertised_on "$port" || fail "daemon restarts: no $service_type service on port $port"
stop_avahi
expect_healthy "$port" "daemon restarts"
start_avahi
wait_until 40 0.5 advertised_on "$port" || fail "daemon restarts: not advertised again on port $port"
ok "daemon restarts: advertised again"
stop_lumasong "daemon restarts"

# 3. A bus without the Avahi daemon: the feed serves, and is advertised once
#    the daemon starts.
stop_avahi
port=18767
start_lumasong bus-without-avahi "$port" "$bus"
expect_healthy "$port" "bus without Avahi"
start_avahi
wait_until 40 0.5 advertised_on "$port" || fail "bus without Avahi: not advertised once the daemon started"
ok "bus without Avahi: advertised once the daemon started"
stop_lumasong "bus without Avahi"

# 4. A feed that listens on loopback only is not offered to the network.
port=18769
start_lumasong loopback-only "$port" "$bus" 127.0.0.1
expect_healthy "$port" "loopback only"
sleep 3
! advertised_on "$port" || fail "loopback only: advertised on port $port, which the network cannot reach"
ok "loopback only: not advertised"
stop_lumasong "loopback only"

# 5. No system bus at all.
port=18768
start_lumasong no-bus "$port" "unix:path=$work/no-such-bus"
expect_healthy "$port" "no system bus"
stop_lumasong "no system bus"

echo "dnssd_netns: all checks passed"
exit 0
