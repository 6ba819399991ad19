#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Lumasong needs.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  # build
  cmake ninja-build pkg-config g++ clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-connectivity-dev qt6-declarative-dev
  libavahi-client-dev libsecret-1-dev libssl-dev librsvg2-bin
  qt6-l10n-tools qt6-tools-dev
  # run (the desktop app: Qt Quick controls and their QML modules, SVG icons)
  dbus dbus-daemon libqt6gui6 libqt6svg6
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtqml qml6-module-qtqml-workerscript
  qt6-translations-l10n
  # tests and benchmarks
  iproute2 util-linux avahi-daemon avahi-utils mpv mpv-mpris sox libsox-fmt-all flac gnome-keyring libglib2.0-bin
  python3 curl wrk nginx-light openssl
  # the desktop app's tests and screenshots: a headless X server and a font
  xvfb xauth fonts-dejavu-core
  # the desktop app on Wayland (Qt's plugin), and its test on a headless compositor
  qt6-wayland sway grim wtype
  # what a screen reader reads: the accessibility bus and its Python client
  at-spi2-core python3-pyatspi
  # the display page in a real browser (headless)
  chromium
  # real local players for the player tests and benchmark
  vlc-bin vlc-plugin-base mpd mpdris2
  # packaging checks (cpack's .deb, lintian, desktop entry, AppStream, systemd user unit)
  dpkg-dev lintian desktop-file-utils appstream systemd
  # the install test: a minimal Debian root from the archive
  mmdebstrap
  # mocked BlueZ for the Bluetooth setup tests (run with Debian's /usr/bin/python3)
  python3-dbusmock
)

# VLC and sway refuse to run as root: the player and Wayland tests run them as this system user.
ensure_player_user() {
  if [ "$(id -u)" -eq 0 ] && ! id lumasong-player >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin lumasong-player
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  ensure_player_user
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
ensure_player_user
