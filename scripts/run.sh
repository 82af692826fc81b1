#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it on simulated stations.
# Extra arguments go to zr_tool (without them: --demo).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)" --target zr_tool
if (($# == 0)); then set -- --demo; fi
exec "$BUILD_DIR/app/window/zr_tool" "$@"
