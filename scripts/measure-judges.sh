#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The skin judge and the face judge side by side on frames composed from the
# test portraits (tests/data/faces): the share judged right per tone group,
# false warnings in empty rooms, and what the face judge costs (detection
# CPU time at 320 x 240 and 640 x 480, model load time and memory, the
# worker's share of one core). Builds what it runs into build/.
# Then the CPU seconds a minute of the program in face mode against skin
# mode (see below).
#   usage: measure-judges.sh [--quick | --program-only]
#     --quick: fewer frames (~3 min); --program-only: the program's CPU alone
set -euo pipefail
cd "$(dirname "$0")/.."
quick="${1:-}"
program_only=""
[[ "$quick" == --program-only ]] && { program_only=1; quick=""; }

[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
nice cmake --build build --target measure_judges sitback-face >/dev/null

if [[ -z "$program_only" ]]; then
  echo "== The two judges on composed frames"
  build/tests/face/measure_judges $quick
fi

# == CPU seconds a minute of the running program, face mode against skin mode
# One camera-like source with a person at the good distance: a 640 x 480
# MJPEG clip at 30 pictures a second of a still composed at s = 1, played in
# real time, in a room (blotches) where the skin judge finds the distance
# fine too (about 4200 skin pixels). The face judge is calibrated on it
# first (a private XDG_CONFIG_HOME): neither mode raises the warning. Each run under Xvfb for
# SECONDS (default 60), utime + stime from /proc as measure-load.sh reads
# them; the face run also counts its detections (sitback.face's trace).
#   MEASURE_JUDGES_SECONDS=60 MEASURE_JUDGES_ROUNDS=1 change the runs;
#   MEASURE_JUDGES_PROGRAM=build/sitback picks the program.
seconds="${MEASURE_JUDGES_SECONDS:-60}"
rounds="${MEASURE_JUDGES_ROUNDS:-1}"
program="$(realpath "${MEASURE_JUDGES_PROGRAM:-build/sitback}")"
nice cmake --build build --target sitback compose_stills >/dev/null
ticks=$(getconf CLK_TCK)
work="$(mktemp -d)"
xvfb=""
trap '[[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

build/tests/face/compose_stills "$work" --room 4 1 >/dev/null
convert "$work/face-1.png" -quality 90 "$work/face.jpg"
gst-launch-1.0 -q multifilesrc location="$work/face.jpg" loop=true \
  num-buffers=$(((seconds + 30) * 30 * rounds * 2 + 900)) caps=image/jpeg,framerate=30/1 ! \
  jpegdec ! jpegenc quality=85 ! matroskamux ! filesink location="$work/clip.mkv"
source_text="filesrc location=$work/clip.mkv ! matroskademux ! identity sync=true"
export XDG_CONFIG_HOME="$work/config"
"$program" --calibrate --source "$source_text" 2>/dev/null

for n in $(seq 150 199); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

run() {  # judge; prints CPU s/min and, for face, detections a second
  local judge="$1" log="$work/$1.log" pid cpu
  QT_LOGGING_RULES="sitback.face.debug=true" \
    "$program" --judge "$judge" --source "$source_text" >/dev/null 2>"$log" &
  pid=$!
  # Measured from the first detection (face) or the first frame (skin),
  # so the model's load is not counted.
  for _ in $(seq 300); do
    if [[ "$judge" == face ]]; then grep -q 'detection at' "$log" && break
    else [[ -n "$(xdotool search --name '상태' 2>/dev/null)" ]] && break; fi
    sleep 0.1
  done
  local before after seen
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  seen=$(grep -c 'detection at' "$log" || true)
  sleep "$seconds"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  local detections=$(($(grep -c 'detection at' "$log" || true) - seen))
  local title
  title="$(xdotool search --name '상태' getwindowname 2>/dev/null | head -n1 || true)"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v j="$judge" -v b="$before" -v a="$after" -v t="$ticks" -v s="$seconds" -v d="$detections" \
    -v title="$title" 'BEGIN { printf "%-5s %6.2f CPU s/min", j, (a - b) / t * 60 / s;
      if (j == "face") printf "   %.2f detections/s", d / s;
      printf "   title: %s\n", title }'
}

echo
echo "== The program on one 640 x 480, 30 fps MJPEG source with a face (${seconds} s a run)"
for _ in $(seq "$rounds"); do
  run skin
  run face
done
