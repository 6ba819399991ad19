#!/usr/bin/env bash
# Renders the panel, the settings window and the display setup window in each
# phase from scripted state to PNG files, in the light and the dark palette,
# for review. Usage: scripts/screenshots.sh [folder]; LANGUAGE=de renders them
# in German.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/screenshots}"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target lumasong_screenshots
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lumasong-screenshots
build/tests/app/lumasong_screenshots "$out"
build/tests/app/lumasong_screenshots "$out" --dark
ls "$out"/*.png
