#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command in a small desktop of its own: an X server (Xvfb) and a
# private session bus, both gone when the command ends.
#   usage: run-in-desktop.sh COMMAND [ARGUMENTS...]
set -euo pipefail
source "$(dirname "$0")/../support/bus-address.sh"
work="$(mktemp -d)"
cleanup() {
  [[ -n "${bus_pid:-}" ]] && kill "$bus_pid" 2>/dev/null || true
  [[ -n "${x_pid:-}" ]] && kill "$x_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it once it accepts
# connections. -noreset: without a window manager, every time its last
# client leaves (a test's xdotool, say) the server resets, and a program
# connecting just then is refused.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
x_pid=$!
# Each wait lasts while the server starts (a busy machine takes its time);
# a minute bounds a hang.
for _ in $(seq 1200); do
  [[ -s "$work/display" ]] && break
  kill -0 "$x_pid" 2>/dev/null || break
  sleep 0.05
done
[[ -s "$work/display" ]] || { echo "run-in-desktop: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$(escaped_address_value "$work")</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/address" &
bus_pid=$!
for _ in $(seq 1200); do
  [[ -s "$work/address" ]] && break
  kill -0 "$bus_pid" 2>/dev/null || break
  sleep 0.05
done
[[ -s "$work/address" ]] || { echo "run-in-desktop: dbus-daemon did not start" >&2; exit 1; }
DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/address")"
export DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
"$@"
