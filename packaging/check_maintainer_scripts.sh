#!/bin/sh
# Runs the Debian package's maintainer scripts as dpkg does on install, a second configure, removal
# and purge, inside a private mount namespace whose /etc is a scratch copy: the machine's own
# users and folders are never touched. Needs root, unshare and adduser; exits 77 (skipped)
# without them. Arguments: the folder of the scripts, a scratch folder.
set -eu
debian=$1
work=$2
if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null || ! command -v adduser >/dev/null; then
  echo "skipped: needs root, unshare and adduser"
  exit 77
fi
if ! unshare -m true 2>/dev/null; then
  echo "skipped: a private mount namespace cannot be made here"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
cp -a /etc "$work/etc"
touch "$work/etc/.zr-scratch"
status=0
unshare -m sh -eu -s "$debian" "$work" <<'INNER' || status=$?
debian=$1
work=$2
fail() { echo "FAIL: $*"; exit 1; }
mount --make-rprivate / 2>/dev/null || true
mount --bind "$work/etc" /etc || exit 77
[ -e /etc/.zr-scratch ] || exit 77
! getent passwd zr-gateway >/dev/null || fail "the scratch /etc has the user already"

sh "$debian/postinst" configure
id -nG zr-gateway | grep -qw dialout || fail "zr-gateway is not in dialout: $(id zr-gateway)"
getent group zr-gateway >/dev/null || fail "no group zr-gateway"
[ "$(getent passwd zr-gateway | cut -d: -f7)" = /usr/sbin/nologin ] || fail "the user has a shell"
[ "$(stat -c '%a %U %G' /etc/zr_gateway)" = "750 root zr-gateway" ] ||
  fail "/etc/zr_gateway is $(stat -c '%a %U %G' /etc/zr_gateway)"

# An upgrade configures again: nothing changes, nothing fails.
before=$(id zr-gateway)
echo "port = /dev/ttyUSB0" >/etc/zr_gateway/zr_gateway.conf
sh "$debian/postinst" configure 2 >/dev/null
[ "$(id zr-gateway)" = "$before" ] || fail "a second configure changed the user"

sh "$debian/prerm" remove
sh "$debian/postrm" remove
[ -e /etc/zr_gateway/zr_gateway.conf ] || fail "a removal took the configuration"
sh "$debian/postrm" purge
[ -d /etc/zr_gateway ] || fail "a purge removed a folder that still holds a file"
rm /etc/zr_gateway/zr_gateway.conf
sh "$debian/postrm" purge
[ ! -e /etc/zr_gateway ] || fail "a purge left the empty folder"
echo "maintainer scripts: user, group, folder, second configure, removal and purge as expected"
INNER
rm -rf "$work"
exit "$status"
