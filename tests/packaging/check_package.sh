#!/usr/bin/env bash
# Builds the .deb with CPack and checks it as Debian and the desktops would:
# the files it holds, lintian (no errors), the desktop entry, the AppStream
# metainfo (offline) and the systemd user unit.
# Usage: check_package.sh <build folder> <application id> <source folder>
set -euo pipefail
build=$1
app_id=$2
source=$3

missing=()
for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli systemd-analyze rsvg-convert; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIP: missing ${missing[*]} (scripts/setup.sh installs them)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
echo "$deb"

echo "== dpkg-deb -c"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
expected=(
  /usr/bin/lumasong
  "/usr/share/applications/$app_id.desktop"
  "/usr/share/metainfo/$app_id.metainfo.xml"
  "/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  /usr/lib/systemd/user/lumasong.service
  /usr/share/doc/lumasong/copyright
  /usr/share/doc/lumasong/changelog.gz
  /usr/share/man/man1/lumasong.1.gz
  /usr/share/bash-completion/completions/lumasong
  /usr/share/zsh/vendor-completions/_lumasong
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
status=0
for file in "${expected[@]}"; do
  if ! grep -qxF "$file" "$work/files"; then
    echo "missing from the package: $file"
    status=1
  fi
done

echo "== dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libqt6core6 libqt6network6 libssl3 libqt6svg6; do
  if ! grep -qw "$library" <<<"$depends"; then
    echo "Depends lacks $library"
    status=1
  fi
done
# Every module a QML file imports comes from a package the .deb depends on.
qml_root=$(/usr/lib/qt6/bin/qtpaths6 --query QT_INSTALL_QML)
for module in $(sed -n 's/^[[:space:]]*import[[:space:]]\+\([A-Za-z][A-Za-z0-9_.]*\).*/\1/p' "$source"/resources/qml/*.qml | sort -u); do
  # The app's own types, registered from C++, come with the binary.
  [ "$module" = Lumasong ] && continue
  owner=$(dpkg-query -S "$qml_root/${module//.//}/qmldir" | cut -d: -f1)
  if ! grep -qw -- "$owner" <<<"$depends"; then
    echo "Depends lacks $owner (QML module $module)"
    status=1
  fi
done
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
grep -qw bluez <<<"$recommends" || { echo "Recommends lacks bluez"; status=1; }

# Without Qt's Wayland plugin a Wayland session with no X server gets no window.
grep -qw "qt6-wayland" <<<"$depends $recommends" || { echo "neither Depends nor Recommends names qt6-wayland"; status=1; }

echo "== lintian -I --pedantic"
lintian -I --pedantic --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || status=1
cat "$work/lintian.log"
# The binary is built with the distribution's hardening flags.
if grep -q 'hardening-' "$work/lintian.log"; then
  echo "lintian names missing hardening"
  status=1
fi

dpkg-deb -x "$deb" "$work/root"
echo "== desktop-file-validate"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop" || status=1
# A second launch passes the launcher's activation token to the running app.
grep -qx 'StartupNotify=true' "$work/root/usr/share/applications/$app_id.desktop" || { echo "StartupNotify is not true"; status=1; }
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net --explain "$work/root/usr/share/metainfo/$app_id.metainfo.xml" || status=1
echo "== systemd-analyze verify"
grep -qx 'ExecStart=/usr/bin/lumasong --headless' "$work/root/usr/lib/systemd/user/lumasong.service" || { echo "ExecStart is not /usr/bin/lumasong --headless"; status=1; }
grep -qx 'Restart=on-failure' "$work/root/usr/lib/systemd/user/lumasong.service" || { echo "no Restart=on-failure"; status=1; }
# 4: Lumasong already runs for this user; restarting would only loop.
grep -qx 'RestartPreventExitStatus=4' "$work/root/usr/lib/systemd/user/lumasong.service" || { echo "the unit restarts on 'already running'"; status=1; }
# X11 gives the windows the class "Lumasong"; docks match them to the entry by it.
grep -qx 'StartupWMClass=Lumasong' "$work/root/usr/share/applications/$app_id.desktop" || { echo "no StartupWMClass=Lumasong"; status=1; }
# verify wants the binary in place and a runtime folder; it only warns about
# unknown keys or values, so anything it says counts as a failure.
mkdir -p "$work/runtime" "$work/unit"
chmod 700 "$work/runtime"
sed "s|^ExecStart=/usr/bin/lumasong|ExecStart=$work/root/usr/bin/lumasong|" \
  "$work/root/usr/lib/systemd/user/lumasong.service" >"$work/unit/lumasong.service"
if ! XDG_RUNTIME_DIR="$work/runtime" systemd-analyze verify --user --man=no "$work/unit/lumasong.service" >"$work/verify.log" 2>&1 \
   || [ -s "$work/verify.log" ]; then
  cat "$work/verify.log"
  status=1
fi

exit $status
