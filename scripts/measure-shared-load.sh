#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What --shared costs: CPU seconds per minute and peak memory of sitback
# taking the fake camera of a private PipeWire session (and what the
# PipeWire daemon and WirePlumber spent meanwhile), against sitback on a
# V4L2-like live test source of the same size, format and rate; then how long
# it takes from the camera node's return to the first frame shown. Runs in a
# PipeWire session of its own (tests/support/pipewire-session.sh) under its
# own Xvfb.
#   usage: measure-shared-load.sh [path/to/sitback] [seconds, default 60] [rounds, default 1]
#          [returns, default 5]
# The two of each round run one after the other.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ -z "${SITBACK_TEST_PIPEWIRE_SESSION:-}" ]]; then
  exec bash "$here/../tests/support/pipewire-session.sh" run bash "$0" "$@"
fi
bin="$(realpath "${1:-build/sitback}")"
seconds="${2:-60}"
rounds="${3:-1}"
returns="${4:-5}"
ticks=$(getconf CLK_TCK)
work="$(mktemp -d)"

: >"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 200); do [[ -s "$work/display" ]] && break; sleep 0.1; done
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

cpu_of() {  # pid: CPU seconds so far (with reaped children)
  awk -v t="$ticks" '{print ($14 + $15 + $16 + $17) / t}' "/proc/$1/stat"
}
wireplumber_pid="$(pgrep -u "$(id -u)" -x wireplumber -P "$(ps -o ppid= -p "$SITBACK_TEST_PIPEWIRE_PID" | tr -d ' ')" | head -n1)"

measure() {  # label, sitback arguments...
  local label="$1"; shift
  "$bin" "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 5  # connected and settled
  local app0 pw0 wp0 app1 pw1 wp1 peak
  app0=$(cpu_of "$pid"); pw0=$(cpu_of "$SITBACK_TEST_PIPEWIRE_PID"); wp0=$(cpu_of "$wireplumber_pid")
  sleep "$seconds"
  app1=$(cpu_of "$pid"); pw1=$(cpu_of "$SITBACK_TEST_PIPEWIRE_PID"); wp1=$(cpu_of "$wireplumber_pid")
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v l="$label" -v s="$seconds" -v p="$peak" \
    -v app="$(awk -v x="$app1" -v y="$app0" 'BEGIN {print x - y}')" \
    -v pw="$(awk -v x="$pw1" -v y="$pw0" 'BEGIN {print x - y}')" \
    -v wp="$(awk -v x="$wp1" -v y="$wp0" 'BEGIN {print x - y}')" \
    'BEGIN {printf "%-34s sitback %5.2f CPU s/min, peak RSS %5.1f MiB; pipewire %5.2f, wireplumber %5.2f CPU s/min\n",
            l, app * 60 / s, p / 1024, pw * 60 / s, wp * 60 / s}'
}

caps="$(timeout 10 gst-launch-1.0 -v pipewiresrc target-object=fake-camera num-buffers=1 ! 'video/x-raw;image/jpeg' ! fakesink 2>/dev/null \
  | sed -n 's/.*fakesink0.GstPad:sink: caps = //p' | head -n1)"
echo "the fake camera gives: $caps"
for _ in $(seq "$rounds"); do
  measure "--shared" --shared
  measure "--source, same size and rate" --source \
    "videotestsrc is-live=true ! video/x-raw,format=RGB,width=320,height=240,framerate=25/1"
done

# From the node's return to the first frame shown, with the default
# reconnect interval (3 s) and stall time (2 s).
QT_LOGGING_RULES="sitback.capture.debug=true" QT_MESSAGE_PATTERN="%{time boot} %{message}" \
  "$bin" --shared >/dev/null 2>"$work/app.log" &
app=$!
for _ in $(seq 100); do grep -q 'delivers video' "$work/app.log" && break; sleep 0.1; done
for round in $(seq "$returns"); do
  bash "$SITBACK_TEST_PIPEWIRE_SESSION" remove-camera
  before=$(grep -c 'lost or failed' "$work/app.log" || true)
  for _ in $(seq 200); do (($(grep -c 'lost or failed' "$work/app.log" || true) > before)) && break; sleep 0.1; done
  # Back at any point of the retry cycle (every 3 s).
  sleep "$((RANDOM % 6)).$((RANDOM % 10))$((RANDOM % 10))"
  shown=$(grep -c 'delivers video' "$work/app.log" || true)
  bash "$SITBACK_TEST_PIPEWIRE_SESSION" add-camera
  back=$(cut -d' ' -f1 /proc/uptime)
  for _ in $(seq 300); do (($(grep -c 'delivers video' "$work/app.log" || true) > shown)) && break; sleep 0.05; done
  first=$(awk '/delivers video/ { t = $1 } END { print t }' "$work/app.log")
  retry=$(awk '/retrying/ { t = $1 } END { print t }' "$work/app.log")
  awk -v r="$round" -v a="$back" -v b="$first" -v c="$retry" 'BEGIN {
    printf "return %d: first frame %.2f s after the node came back (%.2f s after the retry began)\n",
      r, b - a, b - c }'
done
kill "$app"; wait "$app" 2>/dev/null || true
