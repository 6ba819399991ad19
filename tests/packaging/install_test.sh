#!/usr/bin/env bash
# Installs the built .deb into a minimal Debian 12 root, as a user's clean
# machine would have it, and starts the installed app there under Xvfb with
# only loopback: the panel window must appear without a QML error, carrying the
# window class the desktop entry names, and the headless feed must answer.
#
# The root (mmdebstrap from the Debian archive) and the downloaded packages are
# kept in the build folder, so later runs fetch only the package lists.
# Usage: install_test.sh <build folder> <application id>
set -euo pipefail
build=$1
app_id=$2

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: needs root (a chroot, mounts and a network namespace)"
  exit 77
fi
missing=()
for tool in cpack mmdebstrap unshare chroot ip; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIP: missing ${missing[*]} (scripts/setup.sh installs them)"
  exit 77
fi

cache="$build/tests/packaging/install-cache"
mkdir -p "$cache/archives/partial"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)

sources=(
  "deb http://deb.debian.org/debian bookworm main"
  "deb http://deb.debian.org/debian bookworm-updates main"
  "deb http://deb.debian.org/debian-security bookworm-security main"
)
if [ ! -f "$cache/root.tar" ]; then
  echo "== mmdebstrap (kept in $cache/root.tar)"
  rm -f "$cache/root.part.tar"
  mmdebstrap --variant=apt --include=xvfb,xauth,x11-utils bookworm "$cache/root.part.tar" "${sources[@]}"
  mv "$cache/root.part.tar" "$cache/root.tar"
fi
root="$work/root"
mkdir "$root"
tar -C "$root" -xf "$cache/root.tar"
cp "$deb" "$root/tmp/lumasong.deb"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The app's first run, inside the root: a home with its outside addresses on
# loopback, Xvfb, the app, then the checks.
cat >"$root/tmp/first-run.sh" <<'EOF'
#!/bin/bash
set -u
export HOME=/root XDG_RUNTIME_DIR=/tmp/run XDG_CONFIG_HOME=/root/.config XDG_DATA_HOME=/root/.local/share
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/lumasong-test-bus
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Lumasong"
cat >"$XDG_CONFIG_HOME/Lumasong/Lumasong.conf" <<'CONF'
[General]
firmwareManifestURL=http://127.0.0.1:1/latest.json
firmwareManifestURL.oled=http://127.0.0.1:1/latest.json
updateFeedURL=http://127.0.0.1:9/appcast.xml
CONF
Xvfb :7 -screen 0 1280x800x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
export DISPLAY=:7
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
lumasong >/tmp/app.log 2>&1 &
app=$!
# The panel: a shown top-level window titled "Lumasong" with a window class
# (Qt's hidden helper windows carry the title but no class).
window=
for _ in $(seq 300); do
  while read -r line; do
    if xwininfo -id "$(awk '{print $1}' <<<"$line")" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      window=$line
      break
    fi
  done < <(xwininfo -root -tree 2>/dev/null | grep '"Lumasong": ("' || true)
  [ -n "$window" ] && break
  sleep 0.1
done
status=0
echo "window: ${window:-none}"
if [ -z "$window" ]; then
  echo "no Lumasong window appeared; the windows:"
  xwininfo -root -tree
  status=1
else
  id=$(awk '{print $1}' <<<"$window")
  class=$(xprop -id "$id" WM_CLASS | sed 's/.*= //')
  echo "WM_CLASS: $class"
  wmclass=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/@APP_ID@.desktop)
  grep -q "\"$wmclass\"\$" <<<"$class" || { echo "the window's class is not StartupWMClass=$wmclass"; status=1; }
fi
kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
echo "--- what the desktop app printed:"; cat /tmp/app.log; echo "---"
if grep -Eiq 'qml|component is not ready|module .* is not installed|plugin' /tmp/app.log; then
  echo "the desktop app printed QML errors"
  status=1
fi

lumasong --headless >/tmp/headless.log 2>&1 &
app=$!
answer=
for _ in $(seq 100); do
  if { exec 3<>/dev/tcp/127.0.0.1/8765; } 2>/dev/null; then
    printf 'GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n' >&3
    answer=$(head -n1 <&3)
    exec 3>&-
    break
  fi
  sleep 0.1
done
kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
echo "headless /health: ${answer:-no answer}"
echo "--- what the headless app printed:"; cat /tmp/headless.log; echo "---"
[[ "$answer" == "HTTP/1.1 200"* ]] || { echo "the headless feed did not answer"; status=1; }
exit $status
EOF
sed -i "s/@APP_ID@/$app_id/" "$root/tmp/first-run.sh"
chmod +x "$root/tmp/first-run.sh"

# Mounts live in a mount namespace of their own and go with it.
echo "== apt-get install ./lumasong.deb, then the first run (only loopback)"
unshare --mount --fork bash -euo pipefail -c '
  root=$1 cache=$2
  mount --make-rprivate /
  mount --rbind /dev "$root/dev"
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind "$cache/archives" "$root/var/cache/apt/archives"
  export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
  chroot "$root" apt-get update -q
  chroot "$root" apt-get install -y -q --no-install-recommends /tmp/lumasong.deb
  unshare -n bash -c "ip link set lo up && chroot \"$root\" /tmp/first-run.sh"
' sh "$root" "$cache"
