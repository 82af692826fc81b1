#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Safe to run again: only what is missing is installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-serialport-dev
  libgl-dev
  libhidapi-dev libudev-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth
  fonts-dejavu-core fonts-wqy-microhei
  poppler-utils
  python3 python3-serial
  libmosquitto-dev mosquitto libssl-dev openssl
  iproute2
  systemd
  lintian
  qemu-system-x86 busybox-static kmod udev cpio
)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# The kernel scripts/test-usb-kernel.sh boots under QEMU: Debian's current image package.
kernel_image() { apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/{print $2; exit}'; }

missing=()
for p in "${packages[@]}"; do
  if ! installed "$p"; then
    missing+=("$p")
  fi
done
kernel=$(kernel_image)
if [[ -z $kernel ]] || ! installed "$kernel"; then
  missing+=("<kernel>")
fi

if ((${#missing[@]} == 0)); then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
wanted=()
for p in "${missing[@]}"; do
  [[ $p == "<kernel>" ]] || wanted+=("$p")
done
missing=("${wanted[@]}")
kernel=$(kernel_image)
if [[ -n $kernel ]] && ! installed "$kernel"; then
  missing+=("$kernel")
fi
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
