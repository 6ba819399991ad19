#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
# Extra arguments go to cmake, e.g. -DLUMASONG_SANITIZE=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$@"
cd "${LUMASONG_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j 2
