#!/usr/bin/env bash
# Redraws the menu icon PNGs in packaging/icons from the code that draws the window's icon.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j 2 --target zr_icon_render
QT_QPA_PLATFORM=offscreen "$BUILD_DIR/packaging/zr_icon_render" packaging/icons/hicolor
