#!/usr/bin/env bash
# Sets up, builds and runs Lumasong. Without a display it runs headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "${LUMASONG_BUILD_DIR:-$root/build}/src/app/lumasong" "$@"
