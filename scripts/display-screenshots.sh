#!/usr/bin/env bash
# Writes the display page as headless Chromium shows it, on a landscape and a
# portrait screen, for review: display-landscape.png and display-portrait.png.
#
#   scripts/display-screenshots.sh [folder]     (default: ./screenshots)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMASONG_BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-screenshots}")
test_bin=$build/tests/server/tst_displaypage
[ -x "$test_bin" ] || { echo "build first: $test_bin is missing" >&2; exit 1; }
command -v chromium >/dev/null || { echo "chromium is missing (scripts/setup.sh installs it)" >&2; exit 1; }
mkdir -p "$out"
LUMASONG_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=offscreen \
  "$root/tests/support/netns-run.sh" "$test_bin" >/dev/null
ls -1 "$out"/display-*.png
