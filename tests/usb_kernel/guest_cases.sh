#!/bin/sh
# The cases scripts/test-usb-kernel.sh runs inside its guest (busybox sh, as root, modules
# loaded, configfs mounted). Each prints "case NAME: pass" or "case NAME: FAIL (why)"; what a
# failed case saw follows on lines that start with two spaces.

out=/tmp/out
pass() { echo "case $1: pass"; }
fail() {
  echo "case $1: FAIL ($2)"
  [ -f $out ] && sed 's/^/  /' $out | tail -8
}
# check NAME CONDITION-TEXT COMMAND...: pass when the command succeeds.
check() {
  name=$1 why=$2
  shift 2
  if "$@"; then pass "$name"; else fail "$name" "$why"; fi
}
has() { grep -q -- "$1" $out; }

sim_pid=""
# Starts zr_sim with the arguments and waits for its start-up line.
start_sim() {
  # Gone before the start, so that the last run's line is not taken for this one's.
  rm -f /tmp/requests.jsonl /tmp/sim.out
  zr_sim --log /tmp/requests.jsonl "$@" >/tmp/sim.out 2>/tmp/sim.err &
  sim_pid=$!
  i=0
  while [ ! -s /tmp/sim.out ] && [ $i -lt 200 ]; do
    kill -0 $sim_pid 2>/dev/null || break
    sleep 0.05
    i=$((i + 1))
  done
  sim_line=$(head -1 /tmp/sim.out)
  [ -n "$sim_line" ]
}
stop_sim() {
  [ -n "$sim_pid" ] && kill $sim_pid 2>/dev/null && wait $sim_pid 2>/dev/null
  sim_pid=""
  sleep 0.2  # the hidraw node goes with the uhid device
}
st=0
cli() {
  zr_cli --usb --timeout 1 "$@" >$out 2>&1
  st=$?
}

long_command="C51$(printf '%0190d' 1)"

# Every exchange case against a station served by `zr_sim ARGS`, named with the prefix.
exchanges() {
  prefix=$1
  shift
  if ! start_sim --model 3480 "$@"; then
    fail "$prefix zr_sim starts" "$(cat /tmp/sim.err)"
    stop_sim
    return
  fi
  pass "$prefix zr_sim starts ($sim_line)"
  cli C10
  check "$prefix status" "C10: 00 50 31 30 and exit 0" eval 'has "^C10: 00 50 31 30 " && [ $st -eq 0 ]'
  cli "$long_command"
  check "$prefix 193-character command in four reports" "whole in the request log, refused 02" \
    eval 'has ": refused 51: error code 02\$" && grep -q "\"command\":\"$long_command\"" /tmp/requests.jsonl'
  stop_sim
  # The status reply's second piece comes 1.5 s late: after its exchange gave up.
  start_sim --model 3480 "$@" --fault pieces,size=20,pause=1500,count=1 || echo "  zr_sim did not start"
  zr_usb_kernel_check stale >$out 2>&1
  check "$prefix a reply left waiting is no answer to the next request" "see below" \
    eval '! grep -q FAIL $out'
  stop_sim
  # fault, what zr_cli prints for C10
  for spec in \
    "no-reply|: read fail: timeout. check connect or address" \
    "crc|: read fail: crc error" \
    "nak|: read fail: NAK" \
    "busy|: read fail: BUSY" \
    "status|: read fail\$" \
    "length|: read fail\$" \
    "garbage|: read fail\$" \
    "pieces,size=5,pause=20|: 00 50 31 30 " \
    "trailing|: 00 50 31 30 " \
    "refuse,code=08|: refused 10: error code 08\$"; do
    fault=${spec%%|*}
    expected=${spec#*|}
    kind=${fault%%,*}
    if ! start_sim --model 3480 "$@" --fault "$fault"; then
      fail "$prefix fault $kind" "zr_sim did not start after $i waits: $(cat /tmp/sim.err)"
      stop_sim
      continue
    fi
    cli C10
    check "$prefix fault $kind" "C10$expected, logged" \
      eval 'has "^C10$expected" && grep -q "\"fault\":\"$kind\"" /tmp/requests.jsonl'
    stop_sim
  done
}

# A station pulled out while zr_cli has many commands to go: it stops and says so.
unplugged_mid_run() {
  name=$1 unplug=$2
  commands=""
  for i in $(seq 40); do commands="$commands C10"; done
  # shellcheck disable=SC2086
  zr_cli --usb --timeout 1 $commands >$out 2>&1 &
  cli_pid=$!
  sleep 1.5
  eval "$unplug"
  wait $cli_pid
  status=$?
  fails=$(grep -c "read fail" $out)
  check "$name" "exit 1, \"the station was unplugged\", at most one \"read fail\" (saw $fails)" \
    eval '[ $status -ne 0 ] && has "the station was unplugged" && [ $fails -le 1 ]'
}

# --- uhid, before udevd runs ---
if [ ! -c /dev/uhid ]; then
  fail "uhid device" "/dev/uhid is missing"
fi
zr_usb_kernel_check reports >$out 2>&1
sed 's/^/  /' $out
check "input reports of other sizes (uhid)" "see above" eval '! grep -q FAIL $out'

zr_usb_kernel_check no-udevd >$out 2>&1
check "monitor warns when no udevd runs" "a warning naming udev" eval 'has "pass: warned"'

exchanges "uhid:" --uhid

# --- udevd from here on ---
mkdir -p /run/udev
systemd-udevd --daemon
udevadm settle -t 5

start_sim --model 3480 --uhid
node=$(awk '{print $2}' /tmp/sim.out)
udevadm settle -t 5
udevadm info -q property -n "$node" >$out 2>&1
check "uhid: the rule leaves a device without a USB parent untagged" "no uaccess" \
  eval '! has uaccess'
stop_sim

start_sim --model 3480 --uhid --fault pieces,size=8,pause=40
unplugged_mid_run "uhid: station unplugged mid-run" "kill \$sim_pid; wait \$sim_pid; sim_pid="

cat >/tmp/plug-uhid.sh <<'EOF'
zr_sim --model 3480 --uhid >/tmp/follow.out 2>&1 &
echo $! >/tmp/follow.pid
EOF
zr_usb_kernel_check follow "sh /tmp/plug-uhid.sh" 'kill $(cat /tmp/follow.pid)' >$out 2>&1
sed 's/^/  /' $out
check "uhid: monitor follows removal and arrival" "see above" eval '! grep -q FAIL $out'

# --- a USB gadget on dummy_hcd, the host side through usbhid ---
g=/sys/kernel/config/usb_gadget/zr
mkdir -p $g/strings/0x409 $g/configs/c.1 $g/functions/hid.usb0
echo 0x9966 >$g/idVendor
echo 0xaa88 >$g/idProduct
echo ZR >$g/strings/0x409/manufacturer
echo "ZR station (gadget)" >$g/strings/0x409/product
echo 0 >$g/functions/hid.usb0/protocol
echo 0 >$g/functions/hid.usb0/subclass
echo 64 >$g/functions/hid.usb0/report_length
cat /zr/station.desc >$g/functions/hid.usb0/report_desc
ln -s $g/functions/hid.usb0 $g/configs/c.1/
udc=$(ls /sys/class/udc | head -1)
plug() {
  echo "$udc" >$g/UDC
  i=0
  while ! ls /sys/class/hidraw/*/device/uevent >/dev/null 2>&1 ||
    ! grep -qs "HID_ID=0003:00009966:0000AA88" /sys/class/hidraw/*/device/uevent; do
    [ $i -gt 100 ] && return 1
    sleep 0.05
    i=$((i + 1))
  done
  udevadm settle -t 5
}
unplug() { echo "" >$g/UDC; udevadm settle -t 5; }
check "gadget plugged in" "a hidraw node with the station's ids" plug

for h in /sys/class/hidraw/*; do
  grep -qs "HID_ID=0003:00009966:0000AA88" $h/device/uevent && gnode=/dev/$(basename $h)
done
udevadm info -q property -n "$gnode" >$out 2>&1
check "gadget: the udev rule tags it uaccess" "TAGS with uaccess" eval 'has "TAGS=.*:uaccess:"'

exchanges "gadget:" --hidg /dev/hidg0

start_sim --model 3480 --hidg /dev/hidg0 --fault pieces,size=8,pause=40
unplugged_mid_run "gadget: station unplugged mid-run" "unplug"
stop_sim

# The gadget's node exists only while it is bound: the station's firmware starts with it.
cat >/tmp/plug-gadget.sh <<EOF
echo $udc >$g/UDC
i=0
while [ ! -c /dev/hidg0 ] && [ \$i -lt 100 ]; do sleep 0.05; i=\$((i + 1)); done
zr_sim --model 3480 --hidg /dev/hidg0 >/tmp/follow.out 2>&1 &
echo \$! >/tmp/follow.pid
EOF
cat >/tmp/unplug-gadget.sh <<EOF
echo "" >$g/UDC
kill \$(cat /tmp/follow.pid)
EOF
zr_usb_kernel_check follow "sh /tmp/plug-gadget.sh" "sh /tmp/unplug-gadget.sh" >$out 2>&1
sed 's/^/  /' $out
check "gadget: monitor follows removal and arrival" "see above" eval '! grep -q FAIL $out'

# Nobody reads the gadget's side: f_hid takes its few queued reports, then none.
plug
t0=$(date +%s)
cli C10 C10 C10 C10 C10 C10
status=$st
t1=$(date +%s)
check "gadget that never takes output reports: every exchange fails, within bounds" \
  "exit 1, six failures, no reply, $((t1 - t0)) s" \
  eval '[ $status -ne 0 ] && [ $(grep -c "read fail" $out) -eq 6 ] && [ $((t1 - t0)) -le 40 ]'

# A report the link gave up on, delivered while the kernel still holds it: the exchange goes on.
zr_cli --usb --timeout 1 C1F >$out 2>&1 &
cli_pid=$!
sleep 2
start_sim --model 3480 --hidg /dev/hidg0
wait $cli_pid
check "gadget: a report delivered after the time-out is not reported failed" "a reply" \
  eval '! has "read fail"'
check "gadget: the late report's own reply" "C1F: 00 50 31 46" eval 'has "^C1F: 00 50 31 46 "'
stop_sim
unplug
