#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The skin judge and the face judge side by side on frames composed from the
# test portraits (tests/data/faces): the share judged right per tone group,
# false warnings in empty rooms, and what the face judge costs (detection
# CPU time at 320 x 240 and 640 x 480, model load time and memory, the
# worker's share of one core). Builds what it runs into build/.
# Then the CPU seconds a minute of the program in face mode and in skin
# mode, all started together, from 5 s after their first judgement on, on a
# clip whose frames change as a camera's (see below); a run whose title
# shows no judgement fails the script.
# Then, on a live source whose picture the script swaps, how soon the face
# judge raises the warning for a face that comes too close and says "no
# face" for an empty room, and what a switch of the judge in the window's
# menu takes (and whether it opened the source again).
#   usage: measure-judges.sh [--quick | --program-only]
#     --quick: fewer frames (~3 min); --program-only: the programs alone
#   MEASURE_JUDGES_BASELINE=path/to/other/sitback runs that build beside the
#     first, each pair started together: a before and after in one run.
set -euo pipefail
shopt -s extglob
cd "$(dirname "$0")/.."
quick="${1:-}"
program_only=""
[[ "$quick" == --program-only ]] && { program_only=1; quick=""; }

# Any generator: whatever build/ was configured with.
[[ -f build/CMakeCache.txt ]] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
nice cmake --build build --target measure_judges sitback-face >/dev/null

if [[ -z "$program_only" ]]; then
  echo "== The two judges on composed frames"
  build/tests/face/measure_judges $quick
fi

# == CPU seconds a minute of the running program, face mode against skin mode
# One camera-like source with a person at the good distance: a 640 x 480
# MJPEG clip at 30 pictures a second of a still composed at s = 1, its
# frames changing as a camera's (scripts/camera-clip.sh), played in real
# time, in a room (blotches) where the skin judge finds the distance fine
# too (about 4200 skin pixels). The face judge is calibrated on it first (a
# private XDG_CONFIG_HOME): neither mode raises the warning. Each run under
# Xvfb for SECONDS (default 60), utime + stime from /proc as measure-load.sh
# reads them; the face run also counts its detections (sitback.face's trace).
#   MEASURE_JUDGES_SECONDS=60 MEASURE_JUDGES_ROUNDS=1 change the runs;
#   MEASURE_JUDGES_PROGRAM=build/sitback picks the program.
seconds="${MEASURE_JUDGES_SECONDS:-60}"
rounds="${MEASURE_JUDGES_ROUNDS:-1}"
program="$(realpath "${MEASURE_JUDGES_PROGRAM:-build/sitback}")"
programs=("new=$program")
[[ -n "${MEASURE_JUDGES_BASELINE:-}" ]] &&
  programs+=("baseline=$(realpath "$MEASURE_JUDGES_BASELINE")")
nice cmake --build build --target sitback compose_stills >/dev/null
ticks=$(getconf CLK_TCK)
work="$(mktemp -d)"
xvfb=""
trap '[[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

build/tests/face/compose_stills "$work" --room 4 1 1.5 >/dev/null
for still in face-1 face-1.5 empty; do convert "$work/$still.png" -quality 90 "$work/$still.jpg"; done
# Frames that change as a camera's (camera-clip.sh), enough for the
# calibration and one run.
# shellcheck source=scripts/camera-clip.sh
. scripts/camera-clip.sh
camera_clip "$work/face-1.png" 640x480 30 $((seconds + 60)) "$work/clip.mkv"
source_text="filesrc location=$work/clip.mkv ! matroskademux ! identity sync=true"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Each program its own runtime and settings folders (single instance,
# settings lock), the settings calibrated on its own sources first.
for entry in "${programs[@]}"; do
  name="${entry%%=*}"
  mkdir -p "$work/$name/run" "$work/$name/config"
  chmod 700 "$work/$name/run"
  # The live source: a still, read anew for every picture, 30 a second.
  cp "$work/face-1.jpg" "$work/$name/live.jpg"
done
# Runs the command in place of the shell it is called in: put it in the
# background (its pid is then the program's) or in a subshell.
in_dirs_of() {  # name, command...
  local name="$1"; shift
  XDG_RUNTIME_DIR="$work/$name/run" XDG_CONFIG_HOME="$work/$name/config" exec "$@"
}
# multifilesrc gives no timestamps, so a pause after each picture paces it
# (a little under 30 a second) instead of a clock.
live_source() {
  echo "multifilesrc location=$work/$1/live.jpg loop=true caps=image/jpeg,framerate=30/1 ! identity sleep-time=33333"
}
for entry in "${programs[@]}"; do
  name="${entry%%=*}"
  (in_dirs_of "$name" "${entry#*=}" --calibrate --source "$source_text" 2>/dev/null) |
    sed "s/^/$name: /"
  (in_dirs_of "$name" "${entry#*=}" --calibrate --source "$(live_source "$name")" 2>/dev/null) |
    sed "s/^/$name (live): /"
done

now() { date +%s%N; }
window_of() {  # pid: sitback's main window, once shown
  local window=""
  for _ in $(seq 300); do
    window="$(xdotool search --all --onlyvisible --pid "$1" --name '상태' 2>/dev/null | head -n1 || true)"
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  echo "$window"
}
title_of() { xdotool getwindowname "$1" 2>/dev/null || true; }
warning_shown() {  # pid: the warning on screen ("Form2" before it had a name of its own)
  local window
  for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    [[ "$(title_of "$window")" == @(Form2|sitback 경고) ]] && return 0
  done
  return 1
}
# Waits (at most `limit` s) until `test` holds; prints the seconds it took
# (from `since`, in ns, when set: when an action was taken).
since=""
wait_for() {  # limit, test...
  local limit="$1" start; shift
  start=${since:-$(now)}
  since=""
  while ! "$@"; do
    (($(now) - start > limit * 1000000000)) && { echo timeout; return 0; }
    sleep 0.02
  done
  awk -v d="$(($(now) - start))" 'BEGIN { printf "%.2f", d / 1e9 }'
}
title_has() { [[ "$(title_of "$1")" == *"$2"* ]]; }
no_warning() { ! warning_shown "$1"; }
swap_in() { cp "$work/$2.jpg" "$work/$1/live.tmp.jpg" && mv "$work/$1/live.tmp.jpg" "$work/$1/live.jpg"; }
# `$1 NAME PID` for every program in pids, all at once, each one's output
# into $work/$1-INDEX; then the programs ended.
measure_each() {
  local measuring=() i
  for i in "${!pids[@]}"; do
    "$1" "${programs[$i]%%=*}" "${pids[$i]}" >"$work/$1-$i" &
    measuring+=($!)
  done
  wait "${measuring[@]}"
  for i in "${!pids[@]}"; do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
}
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }

run() {  # prints CPU s/min and, for face, detections a second, per program and judge
  # Every program in both modes at once, side by side, each in folders of
  # its own (copied from its calibrated ones).
  local entry name judge pids=() logs=() labels=() judges=()
  for entry in "${programs[@]}"; do
    name="${entry%%=*}"
    for judge in skin face; do
      rm -rf "${work:?}/$name-$judge"
      cp -a "$work/$name" "$work/$name-$judge"
      QT_LOGGING_RULES="sitback.face.debug=true" \
        in_dirs_of "$name-$judge" "${entry#*=}" --judge "$judge" --source "$source_text" \
        >/dev/null 2>"$work/$name-$judge.log" &
      pids+=($!)
      logs+=("$work/$name-$judge.log")
      labels+=("$name")
      judges+=("$judge")
    done
  done
  # Measured from the first detection (face) or the first frame (skin),
  # so the model's load is not counted, and 5 s on (the start-up's own
  # work done).
  local i before=() seen=()
  for i in "${!pids[@]}"; do
    for _ in $(seq 300); do
      if [[ "${judges[$i]}" == face ]]; then grep -q 'detection at' "${logs[$i]}" && break
      else [[ -n "$(xdotool search --all --pid "${pids[$i]}" --name '상태' 2>/dev/null)" ]] && break; fi
      sleep 0.1
    done
  done
  sleep 5
  for i in "${!pids[@]}"; do
    before[$i]=$(awk '{print $14 + $15}' "/proc/${pids[$i]}/stat")
    seen[$i]=$(grep -c 'detection at' "${logs[$i]}" || true)
  done
  sleep "$seconds"
  for i in "${!pids[@]}"; do
    local after detections title threads
    after=$(awk '{print $14 + $15}' "/proc/${pids[$i]}/stat")
    detections=$(($(grep -c 'detection at' "${logs[$i]}" || true) - seen[i]))
    title="$(xdotool search --all --onlyvisible --pid "${pids[$i]}" --name '상태' getwindowname 2>/dev/null | head -n1 || true)"
    threads=$(for stat in /proc/"${pids[$i]}"/task/*/stat; do
      sed -E 's/^[0-9]+ \((.*)\) [A-Za-z] (.*)$/\1|\2/' "$stat" 2>/dev/null || true
    done | awk -F'|' -v t="$ticks" '{ split($2, f, " "); cpu[$1] += (f[11] + f[12]) / t }
      END { for (n in cpu) if (cpu[n] >= 0.01) printf "%s %.2f, ", n, cpu[n] }')
    kill "${pids[$i]}"; wait "${pids[$i]}" 2>/dev/null || true
    # A program that did not judge measured nothing worth having.
    if [[ "${judges[$i]}" == skin && ! "$title" =~ ^[0-9]+\ //\ 상태 ]] ||
      [[ "${judges[$i]}" == face && ! "$title" =~ %\ //\ 상태 ]]; then
      echo "measure-judges.sh: ${labels[$i]} (${judges[$i]}) judged no frames: title '$title'" >&2
      failed=1
    fi
    awk -v j="${judges[$i]}" -v n="${labels[$i]}" -v b="${before[$i]}" -v a="$after" -v t="$ticks" \
      -v s="$seconds" -v d="$detections" -v title="$title" \
      'BEGIN { printf "%-8s %-5s %6.2f CPU s/min", n, j, (a - b) / t * 60 / s;
        if (j == "face") printf "   %.2f detections/s", d / s;
        printf "   title: %s\n", title }'
    echo "         threads (CPU s in all): ${threads%, }"
  done
}
failed=""

echo
echo "== The program on one 640 x 480, 30 fps MJPEG source with a face, both judges at once (${seconds} s a run)"
for _ in $(seq "$rounds"); do
  run
done

# == How soon the face judge answers, on the live source: 10 times a face
# that comes too close (s = 1.5) after sitting well, from the swap of the
# picture to the warning on screen; and the empty room, from the swap to
# "얼굴 없음" in the title. Both programs at once, each on its own picture.
# The warning is seen two ways: on the display, as xdotool finds it (a look
# every 20 ms, each look itself some tens of ms on a busy machine), and
# as the program's own trace tells it painted.
clock() { date +%H:%M:%S.%N; }
painted_after() {  # log, time of day: seconds from then to the next painted warning
  awk -v since="$2" 'function s(t,   p) { split(t, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
    / sitback\.warning: .*painted/ && s($1) >= s(since) { printf "%.2f", s($1) - s(since); found = 1; exit }
    END { if (!found) printf "none" }' "$1"
}
latency() {  # name, pid: prints "close ...", "painted ...", "empty ..." lines of seconds
  local name="$1" pid="$2" window close=() painted=() empty=() t swapped
  window="$(window_of "$pid")"
  wait_for 30 title_has "$window" '적당' >/dev/null
  for _ in $(seq 10); do
    swapped="$(clock)"
    swap_in "$name" face-1.5
    close+=("$(wait_for 10 warning_shown "$pid")")
    painted+=("$(painted_after "$work/$name-latency.log" "$swapped")")
    swap_in "$name" face-1
    wait_for 15 no_warning "$pid" >/dev/null
    wait_for 10 title_has "$window" '적당' >/dev/null
    sleep 1
    swap_in "$name" empty
    empty+=("$(wait_for 10 title_has "$window" '얼굴 없음')")
    swap_in "$name" face-1
    wait_for 10 title_has "$window" '적당' >/dev/null
    sleep 1
  done
  echo "close ${close[*]}"
  echo "painted ${painted[*]}"
  echo "empty ${empty[*]}"
}

echo
echo "== The face judge on a live 640 x 480 source: too close to the warning (seen on the display; painted, by the program's trace), empty to \"no face\" (s)"
pids=()
for entry in "${programs[@]}"; do
  name="${entry%%=*}"
  QT_LOGGING_RULES="sitback.warning.debug=true" QT_MESSAGE_PATTERN="%{time hh:mm:ss.zzz} %{category}: %{message}" \
    in_dirs_of "$name" "${entry#*=}" --judge face --source "$(live_source "$name")" \
    >/dev/null 2>"$work/$name-latency.log" &
  pids+=($!)
done
measure_each latency
for i in "${!pids[@]}"; do
  while read -r what values; do
    printf '%-8s %-5s median %s   [%s]\n' "${programs[$i]%%=*}" "$what" \
      "$(median <<<"$values")" "$values"
  done <"$work/latency-$i"
done

# == A switch of the judge in the window's menu, three times each way, on
# the live source: from the choice to the other judge's first title, and
# how many times the source was opened (a pipeline session made) meanwhile.
# One menu open at a time: an open menu takes the keyboard.
choose_in_menu() {  # window, entries down: 5 skin, 6 face
  local lock keys=()
  exec {lock}>"$work/menu.lock"
  flock "$lock"
  xdotool mousemove --window "$1" 80 200 click 3
  sleep 0.5
  for _ in $(seq "$2"); do keys+=(Down); done
  xdotool key "${keys[@]}" Return
  since=$(now)
  # Until the menu has closed and let go of the keyboard.
  sleep 0.5
  exec {lock}>&-
}
face_title() { [[ "$(title_of "$1")" =~ %\ //\ 상태 ]]; }
skin_title() { [[ "$(title_of "$1")" =~ ^[0-9]+\ //\ 상태 ]]; }
opened() { grep -c 'session [0-9]* created' "$1" || true; }  # log: the sources opened so far
switches() {  # name, pid: prints the switches' times and sources opened
  local log="$work/$1-switch.log" window sessions line=""
  window="$(window_of "$2")"
  wait_for 30 skin_title "$window" >/dev/null
  for _ in 1 2 3; do
    for step in "6 face" "5 skin"; do  # entries down, judge
      read -r down judge <<<"$step"
      sessions=$(opened "$log")
      choose_in_menu "$window" "$down"
      line+="$judge $(wait_for 20 "${judge}_title" "$window") s, "
      since=""  # wait_for ran in a subshell: its own reset stays there
      line+="$(($(opened "$log") - sessions)) opened; "
      sleep 3
    done
  done
  echo "${line%; }"
}

echo
echo "== Switching the judge in the menu (to the first title of the other judge; sources opened)"
pids=()
x=0
for entry in "${programs[@]}"; do
  name="${entry%%=*}"
  swap_in "$name" face-1
  QT_LOGGING_RULES="sitback.capture.debug=true" \
    in_dirs_of "$name" "${entry#*=}" --judge skin --source "$(live_source "$name")" \
    >/dev/null 2>"$work/$name-switch.log" &
  pids+=($!)
done
# Side by side, apart by more than a window is wide, so that each
# click lands on its own window.
for pid in "${pids[@]}"; do
  xdotool windowmove "$(window_of "$pid")" "$x" 0
  x=$((x + 880))
done
measure_each switches
for i in "${!pids[@]}"; do
  printf '%-8s %s\n' "${programs[$i]%%=*}" "$(cat "$work/switches-$i")"
done
[[ -z "$failed" ]]
