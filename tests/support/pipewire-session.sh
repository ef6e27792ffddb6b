#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A PipeWire session of its own for tests, with a fake camera and no real
# device: a private runtime folder, a private session bus, pipewire and
# wireplumber. Inside the daemon, PipeWire's SPA videotestsrc serves as a
# camera (a Video/Source node with role Camera, named "fake-camera", 320x240
# colour bars by default) beside a screen-cast-like node that is not a
# camera ("fake-screen", role Screen). WirePlumber's sound, V4L2 and
# libcamera monitors are off (the Lua settings of 0.4, a profile for 0.5),
# so the machine's own devices stay out of it.
#
#   pipewire-session.sh run COMMAND [ARGUMENTS...]
#       Starts the session, runs COMMAND in it and ends every process it
#       started when COMMAND ends, however it ends; the daemons also end
#       when this script is killed. Exits with COMMAND's code, or 77 (skip)
#       when PipeWire is not installed.
#   pipewire-session.sh remove-camera | add-camera
#       From inside a session: takes the fake camera out of the daemon, or
#       puts a new one of the same name back.
#
# COMMAND sees the session's XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_STATE_HOME
# and DBUS_SESSION_BUS_ADDRESS, and SITBACK_TEST_PIPEWIRE_PID (the daemon,
# for tests that stop it) and SITBACK_TEST_PIPEWIRE_SESSION (this script).
set -euo pipefail

camera_props='factory.name = videotestsrc node.name = fake-camera
  node.description = "Fake camera" media.class = Video/Source media.role = Camera'
screen_props='factory.name = videotestsrc node.name = fake-screen
  node.description = "Fake screen" media.class = Video/Source media.role = Screen'

# Waits up to $2 tenths of a second for the command in $1 to succeed.
wait_for() {
  local tries="$2"
  until eval "$1" >/dev/null 2>&1; do
    tries=$((tries - 1))
    ((tries > 0)) || return 1
    sleep 0.1
  done
}

camera_node_id() {
  pw-cli ls Node 2>/dev/null | awk '/^[[:space:]]*id [0-9]+,/ { id = $2; sub(",", "", id) }
    /node.name = "fake-camera"/ { print id; exit }'
}

case "${1:-}" in
  remove-camera)
    id="$(camera_node_id)"
    [[ -n "$id" ]] || { echo "pipewire-session: no fake camera to remove" >&2; exit 1; }
    pw-cli destroy "$id" >/dev/null
    wait_for '[[ -z "$(camera_node_id)" ]]' 300
    exit
    ;;
  add-camera)
    # Lingering: the node stays when pw-cli goes.
    pw-cli create-node spa-node-factory "{ $camera_props object.linger = true }" >/dev/null
    wait_for '[[ -n "$(camera_node_id)" ]]' 300
    exit
    ;;
  run) shift ;;
  *)
    echo "usage: $0 run COMMAND [ARGUMENTS...] | remove-camera | add-camera" >&2
    exit 2
    ;;
esac
(($#)) || { echo "usage: $0 run COMMAND [ARGUMENTS...]" >&2; exit 2; }

for program in pipewire wireplumber pw-cli dbus-daemon gst-inspect-1.0 setpriv; do
  if ! command -v "$program" >/dev/null; then
    echo "SKIP: $program is not installed (scripts/install-deps.sh installs PipeWire)"
    exit 77
  fi
done
if ! gst-inspect-1.0 pipewiresrc >/dev/null 2>&1; then
  echo "SKIP: GStreamer's pipewiresrc is not installed (package gstreamer1.0-pipewire)"
  exit 77
fi

run_dir="$(mktemp -d "${TMPDIR:-/tmp}/sitback-pipewire.XXXXXX")"
chmod 700 "$run_dir"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$run_dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$run_dir/config/pipewire/pipewire.conf.d" "$run_dir/config/wireplumber/main.lua.d" \
  "$run_dir/config/wireplumber/bluetooth.lua.d" "$run_dir/state"
cat >"$run_dir/config/pipewire/pipewire.conf.d/fake-camera.conf" <<CONF
context.spa-libs = { videotestsrc = videotestsrc/libspa-videotestsrc }
context.objects = [
  { factory = spa-node-factory args = { $camera_props } }
  { factory = spa-node-factory args = { $screen_props } }
]
CONF
cat >"$run_dir/config/wireplumber/main.lua.d/60-no-devices.lua" <<'LUA'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA
echo 'bluez_monitor.enabled = false' >"$run_dir/config/wireplumber/bluetooth.lua.d/60-no-devices.lua"
# The same for WirePlumber 0.5, which reads a profile instead of Lua files.
mkdir -p "$run_dir/config/wireplumber/wireplumber.conf.d"
cat >"$run_dir/config/wireplumber/wireplumber.conf.d/60-no-devices.conf" <<'CONF'
wireplumber.profiles = {
  main = {
    monitor.alsa = disabled
    monitor.alsa-midi = disabled
    monitor.bluez = disabled
    monitor.bluez-midi = disabled
    monitor.v4l2 = disabled
    monitor.libcamera = disabled
  }
}
CONF

export XDG_RUNTIME_DIR="$run_dir" XDG_CONFIG_HOME="$run_dir/config" XDG_STATE_HOME="$run_dir/state"
source "$(dirname "$(realpath "$0")")/bus-address.sh"
DBUS_SESSION_BUS_ADDRESS="unix:path=$(escaped_address_value "$run_dir/bus")"
export DBUS_SESSION_BUS_ADDRESS
unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
export SITBACK_TEST_PIPEWIRE_SESSION
SITBACK_TEST_PIPEWIRE_SESSION="$(realpath "$0")"

# Each daemon is told to end when this script does, even if it is killed.
start() {  # log name, program...
  local log="$run_dir/$1.log"
  shift
  setpriv --pdeathsig TERM -- "$@" >"$log" 2>&1 &
  pids+=($!)
}
fail_start() {
  echo "pipewire-session: $1; its log:" >&2
  tail -n 20 "$run_dir/$2.log" >&2 || true
  exit 1
}
start dbus dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS"
wait_for '[[ -S "$run_dir/bus" ]]' 300 || fail_start "the session bus did not start" dbus
start pipewire pipewire
export SITBACK_TEST_PIPEWIRE_PID="${pids[-1]}"
wait_for '[[ -S "$run_dir/pipewire-0" ]]' 300 || fail_start "pipewire did not start" pipewire
wait_for '[[ -n "$(camera_node_id)" ]]' 300 || fail_start "the fake camera did not appear" pipewire
start wireplumber wireplumber
# WirePlumber is up once its default metadata exists; without it no stream
# would ever be linked.
wait_for 'pw-cli ls Metadata | grep -q "metadata.name = \"default\""' 300 \
  || fail_start "wireplumber did not start" wireplumber

code=0
"$@" || code=$?
exit "$code"
