#!/usr/bin/env bash
# How long a track change in a local MPRIS player takes to show in "/now".
#
# Starts a private session bus, mpv with its MPRIS plugin playing two tagged
# tones, and a headless lumasong on a loopback port; then skips tracks in mpv
# over D-Bus and times each change until "/now" shows the new title.
# Usage: bench/player_latency.sh [build-dir] [rounds]   (default: build, 20)
# As root it runs in a network namespace of its own with only loopback.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-20}
binary=$build/src/app/lumasong

if [ "$(id -u)" -eq 0 ] && [ -z "${LUMASONG_BENCH_NETNS:-}" ] && unshare -n true 2>/dev/null; then
  export LUMASONG_BENCH_NETNS=1
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$0" "$build" "$rounds"
fi

for tool in dbus-daemon dbus-send mpv sox metaflac curl python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
plugin=""
for p in /usr/lib/mpv-mpris/mpris.so /etc/mpv/scripts/mpris.so /usr/lib/x86_64-linux-gnu/mpv/scripts/mpris.so; do
  [ -f "$p" ] && plugin=$p && break
done
[ -n "$plugin" ] || { echo "needs mpv-mpris" >&2; exit 1; }
[ -x "$binary" ] || { echo "no lumasong binary at $binary" >&2; exit 1; }

work=$(mktemp -d)
bus_pid="" mpv_pid="" app_pid=""
cleanup() {
  for pid in $app_pid $mpv_pid $bus_pid; do kill "$pid" 2>/dev/null || true; done
  sleep 0.2
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=1 >"$work/bus.out"
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/bus.out")
bus_pid=$(sed -n 2p "$work/bus.out")
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/lumasong-bench-bus
unset DISPLAY WAYLAND_DISPLAY

for t in A B; do
  sox -n -r 8000 -c 1 "$work/$t.flac" synth 600 sine 440
  metaflac --set-tag="TITLE=Tone $t" --set-tag="ARTIST=Bench" "$work/$t.flac"
done
mpv --no-config --ao=null --no-video --idle --no-terminal --loop-playlist=inf --script="$plugin" \
  "$work/A.flac" "$work/B.flac" >/dev/null 2>&1 &
mpv_pid=$!

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/config/Lumasong" "$work/data" "$work/runtime"
printf '[General]\nport=%s\nspotifyEnabled=false\nupdateFeedURL=http://127.0.0.1:9/appcast.xml\n' "$port" >"$work/config/Lumasong/Lumasong.conf"
XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime HOME=$work \
  "$binary" --headless >"$work/app.log" 2>&1 &
app_pid=$!

title() { curl -s --max-time 2 "http://127.0.0.1:$port/now" | python3 -c 'import json,sys; print(json.load(sys.stdin).get("title",""))' 2>/dev/null || true; }

# Wait until the first track shows.
for _ in $(seq 100); do
  [ "$(title)" = "Tone A" ] && break
  sleep 0.05
done
[ "$(title)" = "Tone A" ] || { echo "the player's track never showed in /now" >&2; cat "$work/app.log" >&2; exit 1; }

# Time each skip in one process, so curl start-up does not count.
python3 - "$port" "$rounds" <<'PY'
import http.client, json, subprocess, sys, time
port, rounds = int(sys.argv[1]), int(sys.argv[2])

def title():
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=2)
    c.request("GET", "/now")
    t = json.loads(c.getresponse().read()).get("title", "")
    c.close()
    return t

figures = []
current = title()
for _ in range(rounds):
    want = "Tone B" if current == "Tone A" else "Tone A"
    start = time.monotonic()
    subprocess.run(["dbus-send", "--session", "--type=method_call", "--dest=org.mpris.MediaPlayer2.mpv",
                    "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player.Next"], check=True)
    while title() != want:
        if time.monotonic() - start > 5:
            print("a track change did not show within 5 s", file=sys.stderr)
            sys.exit(1)
        time.sleep(0.002)
    figures.append((time.monotonic() - start) * 1000)
    current = want
    time.sleep(0.3)

figures.sort()
median = figures[len(figures) // 2]
print(f"track change to /now over {rounds} skips: min {figures[0]:.0f} ms, "
      f"median {median:.0f} ms, max {figures[-1]:.0f} ms (target < 300 ms)")
PY
