#!/usr/bin/env bash
# The USB HID link against a real Linux kernel: boots Debian's own kernel under QEMU (software
# emulation; KVM only when asked for) with a small initramfs made from the build folder
# and Debian's packages, and runs tests/usb_kernel/guest_cases.sh inside it: zr_sim on uhid and
# on a dummy_hcd USB gadget, zr_cli --usb, the udev rule and the monitor. The guest has no
# network. Prints one summary line; exits 0 only when every case passed.
#   BUILD_DIR   build folder with zr_sim, zr_cli and zr_usb_kernel_check (default build)
#   KEEP_IMAGE  set: keep the work folder (initramfs, console log) and name it
#   GUEST_CASES another case script to run in the guest (default tests/usb_kernel/guest_cases.sh)
#   ZR_QEMU_KVM set to 1: try KVM first (the guest hangs under KVM on some hosts, nested ones
#               among them), with software emulation when it has not come up within 15 s
# A missing QEMU, kernel or program fails; only a QEMU that cannot start a machine at all skips.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}

say() { echo "test-usb-kernel: $*"; }
die() {
  say "$*" >&2
  exit 1
}

qemu=$(command -v qemu-system-x86_64 || true)
[[ -n $qemu ]] || die "qemu-system-x86_64 is missing (scripts/install-deps.sh installs it)"
# An empty machine that quits at once: fails only where QEMU cannot run at all.
if ! probe=$(echo quit | timeout 20 "$qemu" -M none -accel tcg -nodefaults -display none \
  -monitor stdio 2>&1 >/dev/null); then
  probe=${probe//$'\n'/ }
  say "skipped: qemu-system-x86_64 cannot start a machine here (${probe:-no message})"
  exit 0
fi

# Debian's current kernel, as linux-image-amd64 names it; the newest one installed otherwise.
kpkg=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/{print $2; exit}')
kver=${kpkg#linux-image-}
if [[ -z $kver || ! -e /boot/vmlinuz-$kver ]]; then
  kver=$(ls /lib/modules 2>/dev/null | sort -V | tail -1)
fi
kernel=/boot/vmlinuz-$kver
moddir=/lib/modules/$kver
[[ -n $kver && -r $kernel && -d $moddir ]] ||
  die "no readable Debian kernel image with modules (${kpkg:-linux-image-amd64}; scripts/install-deps.sh installs it)"

for program in sim/zr_sim cli/zr_cli tests/usb_kernel/zr_usb_kernel_check; do
  [[ -x $BUILD_DIR/$program ]] || die "$BUILD_DIR/$program is missing: build first"
done

work=$(mktemp -d)
if [[ -n ${KEEP_IMAGE:-} ]]; then
  say "work folder $work"
else
  trap 'rm -rf "$work"' EXIT
fi
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,run,tmp,etc,zr,modules,lib/udev/rules.d}

# A program with the shared libraries it loads, at their own paths.
copy_with_libs() {
  local file lib
  for file in "$@"; do
    mkdir -p "$root$(dirname "$file")"
    cp -L "$file" "$root$file"
    for lib in $(ldd "$file" | grep -o '/[^ ]*'); do
      if [[ ! -e $root$lib ]]; then
        mkdir -p "$root$(dirname "$lib")"
        cp -L "$lib" "$root$lib"
      fi
    done
  done
}

cp /bin/busybox "$root/bin/busybox"
copy_with_libs /bin/udevadm
ln -s /bin/udevadm "$root/bin/systemd-udevd"
cp packaging/udev/70-zr-tool-station.rules "$root/lib/udev/rules.d/"
for program in sim/zr_sim cli/zr_cli tests/usb_kernel/zr_usb_kernel_check; do
  copy_with_libs "$(realpath "$BUILD_DIR/$program")"
  ln -sf "$(realpath "$BUILD_DIR/$program")" "$root/zr/$(basename "$program")"
done
cp "${GUEST_CASES:-tests/usb_kernel/guest_cases.sh}" "$root/zr/guest_cases.sh"
"$BUILD_DIR/tests/usb_kernel/zr_usb_kernel_check" descriptor >"$root/zr/station.desc"

# The modules the cases need and, before each, what it depends on (from its .modinfo, so that no
# modules.dep is needed).
declare -A loaded=()
load_order=()
add_module() {
  local name=$1 file dep
  [[ -n ${loaded[$name]:-} ]] && return
  loaded[$name]=1
  file=$(find "$moddir/kernel" -regextype posix-extended \
    -regex ".*/${name//[-_]/[-_]}\.ko(\.xz|\.zst|\.gz)?" | head -1)
  [[ -n $file ]] || die "module $name is not in $moddir"
  for dep in $(modinfo -F depends "$file" | tr ',' ' '); do
    add_module "$dep"
  done
  case $file in
    *.xz) xz -dc "$file" >"$root/modules/$name.ko" ;;
    *.zst) zstd -qdc "$file" >"$root/modules/$name.ko" ;;
    *.gz) gzip -dc "$file" >"$root/modules/$name.ko" ;;
    *) cp "$file" "$root/modules/$name.ko" ;;
  esac
  load_order+=("$name")
}
for module in hid hid-generic uhid usbhid dummy_hcd libcomposite usb_f_hid; do
  add_module "$module"
done
printf '%s\n' "${load_order[@]}" >"$root/modules/order"

cat >"$root/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin:/zr
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
echo "guest: up"
for m in $(cat /modules/order); do insmod /modules/$m.ko || echo "guest: insmod $m failed"; done
mount -t configfs configfs /sys/kernel/config
sh /zr/guest_cases.sh
echo "guest: done"
poweroff -f
EOF
chmod +x "$root/init" "$root/zr/guest_cases.sh"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz"

log=$work/console.log
# Boots the guest with the accelerator arguments and waits for it to power off. With a boot
# limit, gives up (status 3) when the guest's first line has not come by then.
boot() {
  local limit=$1
  shift
  : >"$log"
  start=$(date +%s.%N)
  up=""
  local began=$SECONDS
  timeout 480 "$qemu" "$@" -m 768 -smp 2 -nographic -no-reboot -nic none \
    -kernel "$kernel" -initrd "$work/initrd.gz" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" \
    </dev/null >"$log" 2>&1 &
  qemu_pid=$!
  while kill -0 "$qemu_pid" 2>/dev/null; do
    if [[ -z $up ]] && tr -d '\r' <"$log" | grep -q 'guest: up'; then
      up=$(date +%s.%N)
    fi
    if [[ -z $up && $limit -gt 0 ]] && ((SECONDS - began > limit)); then
      kill "$qemu_pid" 2>/dev/null
      wait "$qemu_pid" 2>/dev/null
      return 3
    fi
    sleep 0.2
  done
  wait "$qemu_pid"
}
set +e
accel=tcg
if [[ ${ZR_QEMU_KVM:-} == 1 ]]; then
  if [[ -r /dev/kvm && -w /dev/kvm ]]; then
    accel=kvm
    boot 15 -accel kvm -cpu host
    qemu_status=$?
    if ((qemu_status == 3)); then
      say "KVM did not bring the guest up within 15 s; software emulation instead"
      accel=tcg
    fi
  else
    say "ZR_QEMU_KVM=1 but /dev/kvm cannot be used; software emulation instead"
  fi
fi
if [[ $accel == tcg ]]; then
  boot 0 -accel tcg
  qemu_status=$?
fi
set -e
end=$(date +%s.%N)
[[ -n $up ]] || up=$end

tr -d '\r' <"$log" | grep -E '^(case|guest|  )' || true
passed=$(tr -d '\r' <"$log" | grep -c '^case .*: pass' || true)
failed=$(tr -d '\r' <"$log" | grep -c '^case .*: FAIL' || true)
if ! tr -d '\r' <"$log" | grep -q 'guest: done'; then
  say "the guest did not finish (qemu exit $qemu_status); its console:"
  tail -40 "$log"
  failed=$((failed + 1))
fi
if ((passed == 0)); then
  failed=$((failed + 1))
fi
awk -v k="$kver" -v s="$start" -v u="$up" -v e="$end" \
  -v a="$accel" 'BEGIN { printf "test-usb-kernel: kernel %s (%s), boot %.1f s, whole run %.1f s\n", k, a, u - s, e - s }'
echo "usb-kernel: $passed passed, $failed failed"
((failed == 0))
