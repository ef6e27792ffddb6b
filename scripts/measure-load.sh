#!/usr/bin/env bash
# CPU seconds per minute and peak memory of sitback previewing a live
# 640 x 480, 30 fps test source, against the same source run bare into a
# fakesink by gst-launch-1.0. Runs under its own Xvfb.
#   usage: measure-load.sh [path/to/sitback] [seconds, default 60]
set -euo pipefail
bin="$(realpath "${1:-build/sitback}")"
seconds="${2:-60}"
source='videotestsrc is-live=true ! video/x-raw,width=640,height=480,framerate=30/1'
ticks=$(getconf CLK_TCK)

for n in $(seq 150 199); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY="$display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

measure() {  # label, command...
  local label="$1"; shift
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep "$seconds"
  # utime + stime of the process and its reaped children, fields 14-17.
  local cpu peak
  cpu=$(awk -v t="$ticks" '{print ($14 + $15 + $16 + $17) / t}' "/proc/$pid/stat")
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v l="$label" -v c="$cpu" -v s="$seconds" -v p="$peak" \
    'BEGIN {printf "%-28s %6.2f CPU s/min   peak RSS %6.1f MiB\n", l, c * 60 / s, p / 1024}'
}

measure "sitback (10 Hz preview)" "$bin" --source "$source"
# shellcheck disable=SC2086
measure "gst-launch-1.0 -> fakesink" gst-launch-1.0 -q $source ! fakesink
