#!/usr/bin/env bash
# Configures and builds Lumasong into build/ (or $LUMASONG_BUILD_DIR).
# Extra arguments go to cmake, e.g. -DLUMASONG_SANITIZE=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMASONG_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
