#!/usr/bin/env bash
# Redraws the pictures in docs/screenshots from the real console window, connected to the
# simulated stations, on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target zr_console_snapshot render_profile_pages
mkdir -p docs/screenshots
# Offscreen screens of a laptop's size: the console opens within the screen it is on.
screens=$(mktemp -d)
trap 'rm -rf "$screens"' EXIT
screen_config() {
  printf '{"screens": [{"name": "s", "x": 0, "y": 0, "width": %s, "height": %s, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}' "$1" "$2" >"$screens/$1x$2.json"
  echo "offscreen:configfile=$screens/$1x$2.json"
}
QT_QPA_PLATFORM=$(screen_config 1366 768)
export QT_QPA_PLATFORM
"$BUILD_DIR/app/window/zr_console_snapshot" docs/screenshots/console.png --model 0 --seconds 40
"$BUILD_DIR/app/window/zr_console_snapshot" docs/screenshots/console_7640_text.png --model 1 --seconds 15
"$BUILD_DIR/app/window/zr_console_snapshot" docs/screenshots/console_3480_text_set.png --model 0 --page 2 --seconds 5
"$BUILD_DIR/app/window/zr_console_snapshot" docs/screenshots/console_7640_sys_set.png --model 1 --page 2 --seconds 5
# The 7640 profile editor and runner, a profile written, read, previewed and run (about a minute).
"$BUILD_DIR/tests/profile_pages/render_profile_pages" docs/screenshots
"$BUILD_DIR/app/window/zr_console_snapshot" docs/screenshots/traffic.png --model 2 --seconds 4 --traffic 1 --size 1350x960
# The console at the size it opens with on a 1366 x 768 and a 1280 x 720 screen, traffic shown.
"$BUILD_DIR/app/window/zr_console_snapshot" docs/screenshots/console_1366x768.png --model 0 --seconds 10 --traffic 1
QT_QPA_PLATFORM=$(screen_config 1280 720) \
  "$BUILD_DIR/app/window/zr_console_snapshot" docs/screenshots/console_1280x720.png --model 1 --seconds 10 --traffic 1
QT_QPA_PLATFORM=$(screen_config 1280 720) \
  "$BUILD_DIR/app/window/zr_console_snapshot" docs/screenshots/console_1280x720_panel_hidden.png --model 0 --seconds 10
# The settings window comparing a 3480 with its saved file.
cmake --build "$BUILD_DIR" -j "$(nproc)" --target test_settings_window
ZR_SETTINGS_SNAPSHOT=docs/screenshots/settings_compare.png \
  "$BUILD_DIR/tests/settings_window/test_settings_window" --gtest_filter='*SaveCompareAndApply*'
