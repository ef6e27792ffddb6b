#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU seconds per minute, peak memory, the split by thread and the wakeups a
# second of sitback previewing camera-like sources, each against the same
# chain run bare by gst-launch-1.0 (the source, rate limit to 10 a second,
# decoding, scaling and conversion to the preview's 162 x 122, into a
# fakesink); and its wakeups with no video and while paused. Runs under its
# own Xvfb; the programs of each source start together, so that the load
# of the machine falls on them alike. Beside them runs build/bench/
# preview_floor when it is built: the same chain into a Qt window that
# repaints the frame and a second picture ten times a second and does
# nothing else, the least a program showing the preview can spend.
#   usage: measure-load.sh [path/to/sitback] [seconds, default 60] [rounds, default 1]
#   SITBACK_MEASURE_SOURCES=light,yuy2,mjpeg,black,gone,paused picks the sources
#     (gone: a clip that ends and cannot be opened again, the program
#     retrying; paused: light, paused from the window's menu).
#   SITBACK_MEASURE_BASELINE=path/to/other/sitback runs that program too, beside
#     the first, for a before and after in one run.
set -euo pipefail
bin="$(realpath "${1:-build/sitback}")"
seconds="${2:-60}"
rounds="${3:-1}"
baseline="${SITBACK_MEASURE_BASELINE:+$(realpath "$SITBACK_MEASURE_BASELINE")}"
floor="$(dirname "$bin")/bench/preview_floor"
[[ -x "$floor" ]] || floor=""
ticks=$(getconf CLK_TCK)
warm=5  # seconds before the wakeups are counted
out_caps='video/x-raw,format=BGRx,width=162,height=122'
work="$(mktemp -d)"
xvfb=""
trap '[[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# A camera-like MJPEG source that costs next to nothing itself: a clip of
# one 1280 x 720 picture, 30 a second, played back in real time.
convert -seed 7 -size 1280x720 plasma:fractal -blur 0x2 -quality 85 "$work/frame.jpg"
gst-launch-1.0 -q multifilesrc location="$work/frame.jpg" loop=true \
  num-buffers=$(((seconds + 15) * 30)) caps=image/jpeg,framerate=30/1 ! jpegdec ! \
  jpegenc quality=85 ! matroskamux ! filesink location="$work/clip.mkv"
# Two seconds of it, for a source that goes away.
gst-launch-1.0 -q filesrc location="$work/clip.mkv" ! matroskademux ! \
  identity eos-after=60 ! matroskamux ! filesink location="$work/short.mkv"

light='videotestsrc is-live=true ! video/x-raw,format=YUY2,width=320,height=240,framerate=10/1'
# label | source | what the bare chain does after it (none: no bare chain)
sources=(
  "light|$light|videorate drop-only=true max-rate=10 ! videoconvertscale add-borders=false ! $out_caps"
  "yuy2|videotestsrc is-live=true ! video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1|videorate drop-only=true max-rate=10 ! videoconvertscale add-borders=false ! $out_caps"
  "mjpeg|filesrc location=$work/clip.mkv ! matroskademux ! identity sync=true|videorate drop-only=true max-rate=10 ! jpegdec ! videoconvertscale add-borders=false ! $out_caps"
  "black|videotestsrc is-live=true pattern=black ! video/x-raw,width=640,height=480,framerate=30/1|videorate drop-only=true max-rate=10 ! videoconvertscale add-borders=false ! $out_caps"
  "gone|filesrc location=$work/gone.mkv ! matroskademux ! identity sync=true|none"
  "paused|$light|none"
)
wanted="${SITBACK_MEASURE_SOURCES:-light,yuy2,mjpeg,black,gone,paused}"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# CPU seconds of each thread, summed by thread name: "name|seconds" lines.
threads() {
  for stat in /proc/"$1"/task/*/stat; do
    # The name sits in parentheses and may hold spaces.
    sed -E 's/^[0-9]+ \((.*)\) [A-Za-z] (.*)$/\1|\2/' "$stat" 2>/dev/null || true
  done | awk -F'|' -v t="$ticks" '{ split($2, f, " "); cpu[$1] += (f[11] + f[12]) / t }
    END { for (n in cpu) printf "%s|%.2f\n", n, cpu[n] }' | sort -t'|' -k2 -rn
}

# Context switches of each thread (each one a wakeup), summed by thread
# name: "name|count" lines. A thread that ended meanwhile takes its own
# with it.
switches() {
  for status in /proc/"$1"/task/*/status; do
    awk '/^Name:/ { sub(/^Name:[ \t]*/, ""); name = $0 }
      /ctxt_switches/ { n += $2 } END { print name "|" n }' "$status" 2>/dev/null || true
  done | awk -F'|' '{ n[$1] += $2 } END { for (t in n) print t "|" n[t] }'
}

# The menu of sitback's window (window id) opened, and `downs` entries down
# chosen: 4 is "pause until resumed".
choose_in_menu() {
  xdotool mousemove --window "$1" 80 200 click 3
  sleep 0.5
  local keys=()
  for _ in $(seq "$2"); do keys+=(Down); done
  xdotool key "${keys[@]}" Return
}

start_sitback() {  # label, program, source; prints the pid
  local dir="$work/$1"
  mkdir -p "$dir/run" "$dir/config"
  chmod 700 "$dir/run"
  XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/config" \
    "$2" --source "$3" >/dev/null 2>&1 &
  echo $!
}

# Measures the processes of one source, started together: label=pid pairs.
# Each one's CPU seconds a minute is kept in cpu_of[label].
declare -A cpu_of
measure() {
  local entry label pid
  declare -A wakeups_before
  sleep "$warm"
  for entry in "$@"; do
    pid="${entry#*=}"
    wakeups_before[$pid]="$(switches "$pid")"
  done
  sleep $((seconds - warm))
  for entry in "$@"; do
    label="${entry%%=*}"
    pid="${entry#*=}"
    local cpu peak split wake
    # utime + stime of the process and its reaped children, fields 14-17.
    cpu=$(awk -v t="$ticks" '{print ($14 + $15 + $16 + $17) / t}' "/proc/$pid/stat")
    peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    split=$(threads "$pid" | head -n 5 | awk -F'|' -v s="$seconds" \
      '{ printf "%s%s %.2f", (NR > 1 ? ", " : ""), $1, $2 * 60 / s }')
    wake=$( (echo "${wakeups_before[$pid]}" | sed 's/^/0|/'; switches "$pid" | sed 's/^/1|/') |
      awk -F'|' -v s="$((seconds - warm))" '{ if ($1 == 0) b[$2] = $3; else a[$2] = $3 }
        END { for (t in a) { d = (a[t] - b[t]) / s; all += d; if (d >= 0.05) line[t] = d }
          printf "%.1f/s:", all; n = 0
          # the five busiest threads
          while (n < 5) { best = ""; for (t in line) if (best == "" || line[t] > line[best]) best = t
            if (best == "") break; printf " %s %.1f", best, line[best]; delete line[best]; ++n } }')
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    cpu_of[$label]=$(awk -v c="$cpu" -v s="$seconds" 'BEGIN {printf "%.4f", c * 60 / s}')
    awk -v l="$label" -v c="$cpu" -v s="$seconds" -v p="$peak" \
      'BEGIN {printf "%-22s %6.2f CPU s/min   peak RSS %6.1f MiB", l, c * 60 / s, p / 1024}'
    echo "   [$split]   wakeups $wake"
  done
}

for entry in "${sources[@]}"; do
  IFS='|' read -r label source tail <<<"$entry"
  [[ ",$wanted," == *",$label,"* ]] || continue
  echo "== $label: $source"
  for round in $(seq "$rounds"); do
    cp "$work/short.mkv" "$work/gone.mkv"
    runs=("sitback=$(start_sitback new "$bin" "$source")")
    [[ -n "$baseline" ]] && runs+=("sitback (baseline)=$(start_sitback old "$baseline" "$source")")
    if [[ "$tail" != none ]]; then
      # shellcheck disable=SC2086
      gst-launch-1.0 -q $source ! $tail ! fakesink sync=true >/dev/null 2>&1 &
      runs+=("gst-launch, same chain=$!")
      if [[ -n "$floor" ]]; then
        # shellcheck disable=SC2086
        "$floor" "$source ! $tail" >/dev/null 2>&1 &
        runs+=("Qt window, same chain=$!")
      fi
    fi
    # The source goes away once opened: the clip ends after two seconds.
    [[ "$label" == gone ]] && { sleep 1; rm -f "$work/gone.mkv"; }
    if [[ "$label" == paused ]]; then
      x=0 windows=()
      for run in "${runs[@]}"; do
        pid="${run#*=}" window=""
        for _ in $(seq 100); do
          window="$(xdotool search --all --onlyvisible --pid "$pid" --name '상태' 2>/dev/null | head -n1 || true)"
          [[ -n "$window" ]] && break
          sleep 0.1
        done
        [[ -n "$window" ]] || { echo "measure-load.sh: no window of $run to pause" >&2; exit 1; }
        # Side by side, apart by more than a window is wide, so that each
        # click lands on its own window.
        xdotool windowmove "$window" "$x" 0
        x=$((x + 880))
        windows+=("$window")
      done
      sleep 0.5
      for window in "${windows[@]}"; do
        for _ in 1 2 3; do
          choose_in_menu "$window" 4
          sleep 0.5
          [[ "$(xdotool getwindowname "$window")" == *'일시 정지'* ]] && break
        done
      done
    fi
    cpu_of=()
    measure "${runs[@]}"
    bare="${cpu_of[gst-launch, same chain]:-}"
    if [[ -n "$bare" ]]; then
      for run in "${runs[@]}"; do
        label="${run%%=*}"
        [[ "$label" == "gst-launch, same chain" ]] && continue
        awk -v l="$label" -v c="${cpu_of[$label]}" -v b="$bare" \
          'BEGIN {printf "%-22s %5.2fx the bare chain\n", l, (b > 0 ? c / b : 0)}'
      done
    fi
  done
done
