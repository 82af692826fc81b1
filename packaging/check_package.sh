#!/bin/sh
# Builds the Debian package from the build folder with CPack, checks what Debian's tools put in
# its control file and unit, and runs lintian on it: no error may remain.
# Arguments: BUILD_DIR WORK_DIR. Exit 77 (skipped) where lintian or dpkg-shlibdeps is missing.
set -eu
build=$1
work=$2
for tool in lintian dpkg-shlibdeps dpkg-deb cpack; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh)"
    exit 77
  fi
done
rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/zr-tool_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Maintainer Depends Recommends Section

fail=0
depends=$(dpkg-deb --field "$deb" Depends)
# dpkg-shlibdeps names the libraries with their versions; adduser is for the maintainer scripts.
for wanted in "libc6 (>=" "libqt6core6" "libqt6serialport6" "adduser"; do
  case "$depends" in
    *"$wanted"*) ;;
    *) echo "Depends lacks $wanted"; fail=1 ;;
  esac
done
case "$(dpkg-deb --field "$deb" Recommends)" in
  *fonts-wqy-microhei*|*fonts-noto-cjk*) ;;
  *) echo "Recommends names no CJK font"; fail=1 ;;
esac
contents=$(dpkg-deb --contents "$deb")
if printf '%s\n' "$contents" | grep -q 'zr_gateway.service$'; then
  unit=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO --wildcards '*/zr_gateway.service')
  if ! printf '%s\n' "$unit" | grep -qx 'ExecStart=/usr/bin/zr_gateway --config /etc/zr_gateway/zr_gateway.conf'; then
    echo "the packaged unit does not start /usr/bin/zr_gateway"
    fail=1
  fi
fi
# Each program has its man page (a build without the window has no zr_tool).
programs=$(printf '%s\n' "$contents" | sed -n 's|.*\./usr/bin/\(zr_[a-z_]*\)$|\1|p')
[ -n "$programs" ] || { echo "no programs in the package"; fail=1; }
for page in $programs; do
  if ! printf '%s\n' "$contents" | grep -q "usr/share/man/man1/$page.1.gz$"; then
    echo "no man page for $page"
    fail=1
  fi
done
echo "programs with man pages:" $programs

# Every tag is shown; errors fail the test.
lintian --display-info --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail=1
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then
  fail=1
fi
[ "$fail" = 0 ] && echo "lintian: no errors"
exit "$fail"
