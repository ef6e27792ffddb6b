#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A PipeWire session of its own for tests, with a fake camera and no real
# device: a private runtime folder, a private session bus, pipewire and
# wireplumber. The camera is a process of its own (the test helper
# fake_camera: a Video/Source node with role Camera, named "fake-camera",
# 320x240 colour bars by default, offering what PipeWire's test source does),
# beside a screen-cast-like node that is not a camera ("fake-screen", role
# Screen). Its node goes with its process, as a camera unplugged does; the
# daemon itself is left alone (removing a node of the daemon's own while a
# stream reads it kills PipeWire 1.4). WirePlumber's sound, V4L2 and
# libcamera monitors are off (the Lua settings of 0.4, a profile for 0.5),
# so the machine's own devices stay out of it.
#
#   pipewire-session.sh run COMMAND [ARGUMENTS...]
#       Starts the session, runs COMMAND in it and ends every process it
#       started when COMMAND ends, however it ends; the daemons also end
#       when this script is killed. Exits with COMMAND's code, or 77 (skip)
#       when PipeWire is not installed.
#   pipewire-session.sh remove-camera | add-camera
#       From inside a session: takes the fake camera away (ends its
#       process), or starts a new one of the same name.
#
# SITBACK_FAKE_CAMERA names the helper (default: build/tests/support/fake_camera
# of this checkout). COMMAND sees the session's XDG_RUNTIME_DIR,
# XDG_CONFIG_HOME, XDG_STATE_HOME and DBUS_SESSION_BUS_ADDRESS, and
# SITBACK_TEST_PIPEWIRE_PID (the daemon, for tests that stop it) and
# SITBACK_TEST_PIPEWIRE_SESSION (this script).
set -euo pipefail

fake_camera="${SITBACK_FAKE_CAMERA:-$(dirname "$(realpath "$0")")/../../build/tests/support/fake_camera}"

# Waits until the command in $1 succeeds, looking ten times a second, for a
# minute at most (a bound for a machine under load, never a guess of how
# long it takes): each wait here is for something the session itself does.
# With a process id in $2, gives up as soon as that process has ended.
wait_for() {
  local tries=600
  until eval "$1" >/dev/null 2>&1; do
    tries=$((tries - 1))
    ((tries > 0)) || return 1
    if [[ -n "${2:-}" ]] && ! kill -0 "$2" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
}

# The id of the daemon's node named $1 (fake-camera by default), or nothing.
camera_node_id() {
  pw-cli ls Node 2>/dev/null | awk -v name="node.name = \"${1:-fake-camera}\"" \
    '/^[[:space:]]*id [0-9]+,/ { id = $2; sub(",", "", id) }
     index($0, name) { print id; exit }'
}

# Starts the fake camera, its process id in the session's camera.pid.
start_camera() {  # setpriv arguments...
  "$@" "$fake_camera" fake-camera "Fake camera" Camera >>"$XDG_RUNTIME_DIR/camera.log" 2>&1 &
  echo $! >"$XDG_RUNTIME_DIR/camera.pid"
}

case "${1:-}" in
  remove-camera)
    id="$(camera_node_id)"
    [[ -n "$id" && -s "$XDG_RUNTIME_DIR/camera.pid" ]] \
      || { echo "pipewire-session: no fake camera to remove" >&2; exit 1; }
    kill "$(cat "$XDG_RUNTIME_DIR/camera.pid")"
    wait_for '[[ -z "$(camera_node_id)" ]]'
    exit
    ;;
  add-camera)
    [[ -z "$(camera_node_id)" ]] || { echo "pipewire-session: the fake camera is there" >&2; exit 1; }
    # Outlives this command; the session's end (or the daemon's) ends it.
    start_camera
    wait_for '[[ -n "$(camera_node_id)" ]]'
    exit
    ;;
  run) shift ;;
  *)
    echo "usage: $0 run COMMAND [ARGUMENTS...] | remove-camera | add-camera" >&2
    exit 2
    ;;
esac
(($#)) || { echo "usage: $0 run COMMAND [ARGUMENTS...]" >&2; exit 2; }

for program in pipewire wireplumber pw-cli dbus-daemon gst-inspect-1.0 setpriv setsid; do
  if ! command -v "$program" >/dev/null; then
    echo "SKIP: $program is not installed (scripts/install-deps.sh installs PipeWire)"
    exit 77
  fi
done
if [[ ! -x "$fake_camera" ]]; then
  echo "pipewire-session: no fake camera helper at $fake_camera (build the tests first)" >&2
  exit 1
fi
if ! gst-inspect-1.0 pipewiresrc >/dev/null 2>&1; then
  echo "SKIP: GStreamer's pipewiresrc is not installed (package gstreamer1.0-pipewire)"
  exit 77
fi

run_dir="$(mktemp -d "${TMPDIR:-/tmp}/sitback-pipewire.XXXXXX")"
chmod 700 "$run_dir"
pids=()
cleanup() {
  local pid
  # a camera that add-camera started
  if [[ -s "$run_dir/camera.pid" ]]; then pids+=("$(cat "$run_dir/camera.pid")"); fi
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    # given ten seconds to end before it is killed
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$run_dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$run_dir/config/wireplumber/main.lua.d" "$run_dir/config/wireplumber/bluetooth.lua.d" \
  "$run_dir/state"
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

# Each daemon is told to end when this script does, even if it is killed,
# and runs in a session of its own: a test stops the daemon (SIGSTOP), and
# a stopped process in a process group left orphaned is sent SIGHUP.
start() {  # log name, program...
  local log="$run_dir/$1.log"
  shift
  setsid setpriv --pdeathsig TERM -- "$@" >"$log" 2>&1 &
  pids+=($!)
}
fail_start() {
  echo "pipewire-session: $1; its log:" >&2
  tail -n 20 "$run_dir/$2.log" >&2 || true
  exit 1
}
start dbus dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS"
wait_for '[[ -S "$run_dir/bus" ]]' "${pids[-1]}" || fail_start "the session bus did not start" dbus
start pipewire pipewire
export SITBACK_TEST_PIPEWIRE_PID="${pids[-1]}"
wait_for '[[ -S "$run_dir/pipewire-0" ]]' "${pids[-1]}" || fail_start "pipewire did not start" pipewire
start wireplumber wireplumber
# WirePlumber is up once its default metadata exists; without it no stream
# would ever be linked.
wait_for 'pw-cli ls Metadata | grep -q "metadata.name = \"default\""' "${pids[-1]}" \
  || fail_start "wireplumber did not start" wireplumber
start screen "$fake_camera" fake-screen "Fake screen" Screen
screen_pid="${pids[-1]}"
start_camera setsid setpriv --pdeathsig TERM --
pids+=("$(cat "$run_dir/camera.pid")")
wait_for '[[ -n "$(camera_node_id)" ]]' "${pids[-1]}" || fail_start "the fake camera did not appear" camera
wait_for '[[ -n "$(camera_node_id fake-screen)" ]]' "$screen_pid" \
  || fail_start "the fake screen did not appear" screen
code=0
"$@" || code=$?
exit "$code"
