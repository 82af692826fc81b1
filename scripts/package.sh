#!/usr/bin/env bash
# Builds the Debian package (zr-tool_VERSION_ARCH.deb) in the build folder, for a /usr prefix,
# and runs lintian on it: an error fails the script.
# Install it with: sudo apt-get install ./BUILD_DIR/zr-tool_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-package}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$BUILD_DIR" -j "$(nproc)" --target zr_tool zr_cli zr_sim zr_gateway zr_man_pages \
  zr_changelog
(cd "$BUILD_DIR" && cpack -G DEB)
deb=$(ls "$BUILD_DIR"/zr-tool_*.deb)
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error "$deb"
else
  echo "lintian is not installed (scripts/install-deps.sh): the package was not checked"
fi
echo "$deb"
