#!/usr/bin/env bash
# How long a change in a real source takes to show in "/now", and to reach a
# client held in a long poll and a client on "/events" of the real binary.
#
# For each installed player (mpv with mpv-mpris, VLC, mpd with mpDris2) it
# starts a private session bus, the player with two tagged tones, and a
# headless lumasong on a loopback port; then seeks in the player over D-Bus
# and times each until "/now" shows it, and skips tracks while
# bench/push_latency.py watches "/now", a held long poll and "/events".
# The same push figures for Roon: the fake Roon Core program (built with the
# tests) on 127.0.0.1 as the Core lumasong is set to, changing tracks on command.
# Usage: bench/player_latency.sh [build-dir] [rounds] [sources]
#   (default: build, 20, "mpv vlc mpd roon")
# As root it runs in a network namespace of its own with only loopback; VLC
# refuses to run as root, so it runs as the user lumasong-player (made by
# scripts/setup.sh) and is left out when that user does not exist.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-20}
sources=${3:-mpv vlc mpd roon}
binary=$build/src/app/lumasong
fake_core=$build/tests/peers/fakerooncore

if [ "$(id -u)" -eq 0 ] && [ -z "${LUMASONG_BENCH_NETNS:-}" ] && unshare -n true 2>/dev/null; then
  export LUMASONG_BENCH_NETNS=1
  exec unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$0" "$build" "$rounds" "$sources"
fi

for tool in dbus-daemon dbus-send sox metaflac python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
[ -x "$binary" ] || { echo "no lumasong binary at $binary" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.3
  rm -rf "$work"
}
trap cleanup EXIT
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/lumasong-bench-bus
unset DISPLAY WAYLAND_DISPLAY

for t in A B; do
  sox -n -r 8000 -c 1 "$work/$t.flac" synth 600 sine 440 vol 0.01
  metaflac --set-tag="TITLE=Tone $t" --set-tag="ARTIST=Bench" "$work/$t.flac"
  chmod 644 "$work/$t.flac"
done

# A private session bus in $1 for the player and lumasong.
start_bus() {
  local dir=$1
  cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$dir</listen>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$dir/bus.conf" --fork --print-address=1 --print-pid=1 >"$dir/bus.out"
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$dir/bus.out")
  pids+=("$(sed -n 2p "$dir/bus.out")")
}

# A headless lumasong with its files in $1, further settings lines in $2;
# sets $port.
start_lumasong() {
  local dir=$1 extra=${2:-}
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  mkdir -p "$dir/config/Lumasong" "$dir/data" "$dir/runtime"
  printf '[General]\nport=%s\nspotifyEnabled=false\nupdateFeedURL=http://127.0.0.1:9/appcast.xml\nfirmwareManifestURL=http://127.0.0.1:9/m.json\nfirmwareManifestURL.oled=http://127.0.0.1:9/o.json\n%s' \
    "$port" "$extra" >"$dir/config/Lumasong/Lumasong.conf"
  XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data XDG_RUNTIME_DIR=$dir/runtime HOME=$dir \
    "$binary" --headless >"$dir/app.log" 2>&1 &
  pids+=($!)
}

stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  pids=()
  sleep 0.3
}

# Waits until "/now" on $port shows a playing track whose title starts with $1.
wait_for_track() {
  python3 - "$port" "$1" <<'PY'
import http.client, json, sys, time
port, prefix = int(sys.argv[1]), sys.argv[2]
end, now = time.monotonic() + 20, {}
while time.monotonic() < end:
    try:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=2)
        c.request("GET", "/now")
        now = json.loads(c.getresponse().read())
        if now.get("title", "").startswith(prefix) and now.get("state") == "playing":
            sys.exit(0)
    except (OSError, ValueError):
        pass
    time.sleep(0.05)
print("last /now: %s" % json.dumps(now))
sys.exit(1)
PY
}

# One player: a bus, the player (started by the function named in $2),
# lumasong, the figures.
measure() {
  local name=$1 start_player=$2 dest=$3
  local dir=$work/$name
  mkdir -p "$dir" && chmod 755 "$dir"
  start_bus "$dir"
  "$start_player" "$dir"
  start_lumasong "$dir"
  if ! wait_for_track "Tone "; then
    echo "$name: the player's track never showed in /now; lumasong said:"; tail -5 "$dir/app.log"
    echo "$name: the player itself says: $(dbus-send --session --print-reply --dest="$dest" /org/mpris/MediaPlayer2 \
      org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.Player string:PlaybackStatus 2>&1 | tail -1)"
    stop_all
    return
  fi

  python3 - "$name" "$port" "$rounds" "$dest" <<'PY' || echo "$name: no seek figures"
import http.client, json, subprocess, sys, time
name, port, rounds, dest = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]

def now():
    try:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=2)
        c.request("GET", "/now")
        body = json.loads(c.getresponse().read())
        c.close()
        return body
    except OSError:
        return {}

def send(method, *args):
    subprocess.run(["dbus-send", "--session", "--type=method_call", "--dest=" + dest,
                    "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player." + method, *args], check=True)

def wait_for(test, limit=5.0):
    start = time.monotonic()
    while not test(now()):
        if time.monotonic() - start > limit:
            return None
        time.sleep(0.002)
    return (time.monotonic() - start) * 1000

def report(what, figures):
    if not figures:
        print(f"{name}: {what}: no change showed within 5 s")
        return
    figures.sort()
    print(f"{name}: {what} over {len(figures)} rounds: min {figures[0]:.0f} ms, "
          f"median {figures[len(figures) // 2]:.0f} ms, max {figures[-1]:.0f} ms")

seeks = []
for i in range(rounds):
    target = 300 if i % 2 == 0 else 100
    send("Seek", "int64:%d" % ((target - now().get("position", 0)) * 1000000))
    took = wait_for(lambda n: abs(n.get("position", 0) - target) < 5)
    if took is not None:
        seeks.append(took)
    time.sleep(0.3)
report("seek to /now", seeks)
PY
  python3 "$root/bench/push_latency.py" "$name" "$port" "$rounds" mpris "$dest" || echo "$name: no push figures"
  stop_all
}

# Roon: the fake Core on 127.0.0.1, taking "play <title>" lines on a pipe.
measure_roon() {
  local dir=$work/roon
  mkdir -p "$dir"
  start_bus "$dir"
  mkfifo "$dir/commands"
  exec 3<>"$dir/commands" # keeps the Core's input open between writers
  "$fake_core" --loopback-only --commands <"$dir/commands" >"$dir/core.out" 3>&- &
  pids+=($!)
  for _ in $(seq 100); do grep -q LISTENING "$dir/core.out" 2>/dev/null && break; sleep 0.05; done
  local core_port
  core_port=$(sed -n 's/^LISTENING //p' "$dir/core.out")
  [ -n "$core_port" ] || { echo "roon: the fake Core did not start"; exec 3>&-; stop_all; return; }
  echo "play Bench start" >&3
  start_lumasong "$dir" "$(printf 'musicEnabled=false\nroonEnabled=true\nroonCore=127.0.0.1:%s\n' "$core_port")"
  if wait_for_track "Bench "; then
    python3 "$root/bench/push_latency.py" roon "$port" "$rounds" roon "$dir/commands" || echo "roon: no push figures"
  else
    echo "roon: the Core's track never showed in /now; lumasong said:"; tail -5 "$dir/app.log"
  fi
  exec 3>&-
  stop_all
}

start_mpv() {
  local plugin=""
  for p in /usr/lib/mpv-mpris/mpris.so /etc/mpv/scripts/mpris.so; do [ -f "$p" ] && plugin=$p && break; done
  mpv --no-config --ao=null --no-video --idle --no-terminal --loop-playlist=inf --script="$plugin" \
    "$work/A.flac" "$work/B.flac" >/dev/null 2>&1 &
  pids+=($!)
}

start_vlc() {
  local dir=$1 as=()
  mkdir -p "$dir/home"
  if [ "$(id -u)" -eq 0 ]; then
    chown lumasong-player "$dir/home"
    as=(setpriv --reuid="$(id -u lumasong-player)" --regid="$(id -g lumasong-player)" --clear-groups --)
  fi
  env HOME="$dir/home" "${as[@]}" cvlc --intf dummy --control dbus --no-video --aout=adummy --loop \
    "$work/A.flac" "$work/B.flac" >/dev/null 2>&1 &
  pids+=($!)
}

start_mpd() {
  local dir=$1
  cat >"$dir/mpd.conf" <<CONF
music_directory "$work"
db_file "$dir/mpd.db"
bind_to_address "$dir/mpd.socket"
audio_output {
  type "null"
  name "null"
}
CONF
  mpd --no-daemon "$dir/mpd.conf" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -S "$dir/mpd.socket" ] && break; sleep 0.05; done
  python3 - "$dir/mpd.socket" "$work" <<'PY'
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.recv(100)
# Files inside the music directory are looked up in mpd's database, which it
# fills only after start-up: until then it answers "No such song".
commands = ("command_list_begin\nclear\nrepeat 1\nadd \"file://%s/A.flac\"\nadd \"file://%s/B.flac\"\n"
            "play\ncommand_list_end\n" % (sys.argv[2], sys.argv[2])).encode()
deadline = time.monotonic() + 30
while True:
    s.sendall(commands)
    answer = b""
    while not answer.endswith(b"OK\n") and b"ACK" not in answer:
        answer += s.recv(4096)
    if b"No such song" not in answer or time.monotonic() > deadline:
        break
    time.sleep(0.1)
if not answer.endswith(b"OK\n"):
    print("mpd did not take the files: %s" % answer.decode(errors="replace").strip(), file=sys.stderr)
s.sendall(b"close\n")
PY
  MPD_HOST=$dir/mpd.socket HOME=$dir mpDris2 >/dev/null 2>&1 &
  pids+=($!)
}

wanted() { [[ " $sources " == *" $1 "* ]]; }
measured=0
if wanted mpv && command -v mpv >/dev/null; then measure mpv start_mpv org.mpris.MediaPlayer2.mpv; measured=1; fi
if wanted vlc && command -v cvlc >/dev/null; then
  if [ "$(id -u)" -ne 0 ] || id lumasong-player >/dev/null 2>&1; then
    measure vlc start_vlc org.mpris.MediaPlayer2.vlc; measured=1
  else
    echo "vlc: left out (as root it needs the user lumasong-player; run scripts/setup.sh)"
  fi
fi
if wanted mpd && command -v mpd >/dev/null && command -v mpDris2 >/dev/null; then
  measure mpd start_mpd org.mpris.MediaPlayer2.mpd; measured=1
fi
if wanted roon; then
  if [ -x "$fake_core" ]; then measure_roon; measured=1; else echo "roon: left out (build the fakerooncore target)"; fi
fi
[ "$measured" -eq 1 ] || { echo "nothing measured: no player installed (mpv, vlc, mpd + mpdris2) or chosen" >&2; exit 1; }
