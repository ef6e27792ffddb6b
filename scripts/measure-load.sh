#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU seconds a minute (from the warm-up's end on), peak memory, the split by
# thread and the wakeups a second of sitback on camera-like sources, each
# beside its anchors, all started together so that the load of the machine
# falls on them alike:
#   bare chain  the same chain run by gst-launch-1.0 (the source, the rate
#               limit to 10 a second, decoding, scaling and conversion to the
#               preview's 162 x 122) into a fakesink;
#   yardstick   build/bench/preview_floor: that chain into a Qt window that
#               repaints the frame and a second picture ten times a second,
#               the least a program showing the preview can spend;
#   empty tick  build/bench/empty_tick: a Qt program on the display with a
#               100 ms timer that does nothing (for the rows without a
#               window: hidden in the tray, paused, without video);
#   source      the source alone into a fakesink: its own cost, in every
#               other figure too, shown apart.
# Under its own Xvfb. The MJPEG sources are clips whose frames change as a
# camera's do (scripts/camera-clip.sh), played in real time; the YUY2 one a
# live test pattern with a moving ball. Each row is checked: the program
# judged frames (its title), paused when asked, said there is no video.
#   usage: measure-load.sh [path/to/sitback] [seconds, default 60] [rounds, default 3]
#   SITBACK_MEASURE_SOURCES picks the rows (default all): qvga, vga, yuy2, hd,
#     uhd (MJPEG 320 x 240, 640 x 480, 1920 x 1080 at 30 fps and 3840 x 2160 at
#     15; YUY2 1280 x 720), vga-face (the face judge, calibrated first), tray
#     (vga hidden in the tray), paused (vga, paused from the window's menu),
#     gone (a clip that ends and cannot be opened again: without video).
#   SITBACK_MEASURE_BASELINE=path/to/other/sitback runs that program too, beside
#     the first, for a before and after in one run.
# Prints each round's figures, then a table of min/median/max over the rounds.
set -euo pipefail
bin="$(realpath "${1:-build/sitback}")"
seconds="${2:-60}"
rounds="${3:-3}"
baseline="${SITBACK_MEASURE_BASELINE:+$(realpath "$SITBACK_MEASURE_BASELINE")}"
cd "$(dirname "$0")/.."
build="$(dirname "$bin")"
floor="$build/bench/preview_floor"
tick="$build/bench/empty_tick"
tray="$build/tests/desktop/fake_xembed_tray"
compose="$build/tests/face/compose_stills"
for tool in "$floor" "$tick"; do
  [[ -x "$tool" ]] || { echo "measure-load.sh: $tool is not built" >&2; exit 1; }
done
ticks=$(getconf CLK_TCK)
warm=5  # seconds before anything is counted: start-up is not what runs all day
out_caps='video/x-raw,format=BGRx,width=162,height=122'
work="$(mktemp -d)"
xvfb="" tray_pid=""
cleanup() {
  [[ -n "$tray_pid" ]] && kill "$tray_pid" 2>/dev/null
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/camera-clip.sh
. scripts/camera-clip.sh
# The scene: a person at the good distance in a room (the test portraits),
# or, without the test tools, a generated picture.
if [[ -x "$compose" ]]; then
  "$compose" "$work" --room 4 1 >/dev/null
  still="$work/face-1.png"
else
  convert -seed 7 -size 640x480 plasma:fractal -blur 0x2 "$work/scene.png"
  still="$work/scene.png"
fi
wanted="${SITBACK_MEASURE_SOURCES:-qvga,vga,yuy2,hd,uhd,vga-face,tray,paused,gone}"
length=$((seconds + warm + 20))
declare -A clip_done
clip() {  # WxH rate: the clip's path, made once
  local name="$work/clip-$1-$2.mkv"
  if [[ -z "${clip_done[$name]:-}" ]]; then
    camera_clip "$still" "$1" "$2" "$length" "$name"
    clip_done[$name]=1
  fi
  echo "$name"
}
played() { echo "filesrc location=$1 ! matroskademux ! identity sync=true"; }
mjpeg_tail="videorate drop-only=true max-rate=10 ! jpegdec ! videoconvertscale add-borders=false ! $out_caps"
raw_tail="videorate drop-only=true max-rate=10 ! videoconvertscale add-borders=false ! $out_caps"

# label | source | the bare chain's tail (none: no chain) | how sitback runs
# (window, face, tray, paused, gone)
sources=()
for label in ${wanted//,/ }; do
  case "$label" in
    qvga) sources+=("qvga|$(played "$(clip 320x240 30)")|$mjpeg_tail|window") ;;
    vga) sources+=("vga|$(played "$(clip 640x480 30)")|$mjpeg_tail|window") ;;
    yuy2) sources+=("yuy2|videotestsrc is-live=true pattern=ball ! video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1|$raw_tail|window") ;;
    hd) sources+=("hd|$(played "$(clip 1920x1080 30)")|$mjpeg_tail|window") ;;
    uhd) sources+=("uhd|$(played "$(clip 3840x2160 15)")|$mjpeg_tail|window") ;;
    vga-face) sources+=("vga-face|$(played "$(clip 640x480 30)")|$mjpeg_tail|face") ;;
    tray) sources+=("tray|$(played "$(clip 640x480 30)")|$mjpeg_tail|tray") ;;
    paused) sources+=("paused|$(played "$(clip 640x480 30)")|none|paused") ;;
    gone)
      gst-launch-1.0 -q filesrc location="$(clip 640x480 30)" ! matroskademux ! \
        identity eos-after=60 ! matroskamux ! filesink location="$work/short.mkv"
      sources+=("gone|$(played "$work/gone.mkv")|none|gone") ;;
    *) echo "measure-load.sh: no source '$label'" >&2; exit 2 ;;
  esac
done

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
uptime | sed 's/^/machine: /'

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# CPU seconds of each thread, summed by thread name: "name|seconds" lines.
threads() {
  for stat in /proc/"$1"/task/*/stat; do
    # The name sits in parentheses and may hold spaces.
    sed -E 's/^[0-9]+ \((.*)\) [A-Za-z] (.*)$/\1|\2/' "$stat" 2>/dev/null || true
  done | awk -F'|' -v t="$ticks" '{ split($2, f, " "); cpu[$1] += (f[11] + f[12]) / t }
    END { for (n in cpu) printf "%s|%.2f\n", n, cpu[n] }' | sort -t'|' -k2 -rn
}
# Wakeups of every thread, "tid|name|count": its voluntary context
# switches (it slept and was woken); the involuntary ones a busy machine
# adds are not the program's.
switches() {
  for status in /proc/"$1"/task/*/status; do
    awk -v tid="$(basename "$(dirname "$status")")" '/^Name:/ { sub(/^Name:[ \t]*/, ""); name = $0 }
      /^voluntary_ctxt_switches/ { n += $2 } END { print tid "|" name "|" n }' "$status" 2>/dev/null || true
  done
}
window_of() {  # pid: its main window once shown, by its title
  local window candidate
  for _ in $(seq 100); do
    for candidate in $(xdotool search --all --onlyvisible --pid "$1" 2>/dev/null); do
      window="$candidate"
      [[ "$(xdotool getwindowname "$window" 2>/dev/null)" =~ 상태|일시\ 정지|카메라\ 없음|영상 ]] &&
        { echo "$window"; return; }
    done
    sleep 0.1
  done
}
title_of() { [[ -n "$1" ]] && xdotool getwindowname "$1" 2>/dev/null || true; }

start_sitback() {  # dir, program, source, mode; prints the pid
  local dir="$1" extra=()
  [[ "$4" == face ]] && extra=(--judge face)
  [[ "$4" == tray ]] && extra=(--in-tray)
  XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/config" QT_LOGGING_RULES="sitback.capture.debug=true" \
    "$2" "${extra[@]}" --source "$3" >/dev/null 2>"$dir/log" &
  echo $!
}
fresh_dirs() {  # dir [calibrated from]
  rm -rf "$1"
  if [[ -n "${2:-}" ]]; then cp -a "$2" "$1"; else mkdir -p "$1/run" "$1/config"; fi
  chmod 700 "$1/run"
}

# The menu of a window opened, and "pause until resumed" (4 down) chosen;
# fails unless the title then says paused.
pause_window() {
  for _ in 1 2 3; do
    xdotool mousemove --window "$1" 80 200 click 3
    sleep 0.5
    xdotool key Down Down Down Down Return
    sleep 0.5
    [[ "$(title_of "$1")" == *'일시 정지'* ]] && return 0
  done
  return 1
}

# Whether a row's program did what it was run for, by its title.
judged_as() {  # mode, title
  case "$1" in
    window) [[ "$2" =~ ^[0-9]+\ //\ 상태 ]] ;;
    face) [[ "$2" =~ %\ //\ 상태 ]] ;;
    paused) [[ "$2" == *'일시 정지'* ]] ;;
    gone) [[ "$2" == *'카메라 없음'* ]] ;;
  esac
}

# Calibrations for the face rows, made once on the clip.
declare -A calibrated
calibrate() {  # program; prints its calibrated folder
  local dir="$work/calibrated-$(echo "$1" | md5sum | cut -c1-8)"
  if [[ -z "${calibrated[$dir]:-}" ]]; then
    fresh_dirs "$dir"
    XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/config" \
      "$1" --calibrate --source "$(played "$(clip 640x480 30)")" >/dev/null 2>&1 ||
      { echo "measure-load.sh: calibrating $1 failed" >&2; exit 1; }
    calibrated[$dir]=1
  fi
  echo "$dir"
}

failed=""
results="$work/results"  # row|label|round|cpu|rss MiB|wakeups|main wakeups
: >"$results"
for entry in "${sources[@]}"; do
  IFS='|' read -r row source tail mode <<<"$entry"
  echo "== $row: $source"
  for round in $(seq "$rounds"); do
    [[ "$mode" == gone ]] && cp "$work/short.mkv" "$work/gone.mkv"
    runs=() labels=()
    if [[ "$mode" == tray ]]; then
      # A tray to hide in: an XEmbed one, as small panels have.
      coproc TRAY { exec "$tray"; }
      tray_pid=$TRAY_PID
      read -r -t 10 -u "${TRAY[0]}" _ || { echo "measure-load.sh: the tray did not start" >&2; exit 1; }
    fi
    programs=("sitback=$bin")
    [[ -n "$baseline" ]] && programs+=("baseline=$baseline")
    for program in "${programs[@]}"; do
      dir="$work/${program%%=*}"
      if [[ "$mode" == face ]]; then
        fresh_dirs "$dir" "$(calibrate "${program#*=}")"
      else
        fresh_dirs "$dir"
      fi
      runs+=("$(start_sitback "$dir" "${program#*=}" "$source" "$mode")")
      labels+=("${program%%=*}")
    done
    if [[ "$tail" != none ]]; then
      # shellcheck disable=SC2086
      gst-launch-1.0 -q $source ! $tail ! fakesink sync=true >/dev/null 2>&1 &
      runs+=($!) labels+=("bare chain")
      "$floor" "$source ! $tail" >/dev/null 2>&1 &
      runs+=($!) labels+=("yardstick")
    fi
    if [[ "$mode" == tray || "$mode" == paused || "$mode" == gone ]]; then
      "$tick" >/dev/null 2>&1 &
      runs+=($!) labels+=("empty tick")
    fi
    if [[ "$mode" != gone && "$mode" != paused ]]; then
      # shellcheck disable=SC2086
      gst-launch-1.0 -q $source ! fakesink sync=true >/dev/null 2>&1 &
      runs+=($!) labels+=("source")
    fi
    # The source goes away once opened: the clip ends after two seconds.
    [[ "$mode" == gone ]] && { sleep 1; rm -f "$work/gone.mkv"; }
    if [[ "$mode" == paused ]]; then
      # All side by side first, apart by more than a window is wide, so
      # that each click lands on its own window.
      windows=() x=0
      for i in "${!programs[@]}"; do
        windows+=("$(window_of "${runs[$i]}")")
        [[ -n "${windows[$i]}" ]] && xdotool windowmove "${windows[$i]}" "$x" 0
        x=$((x + 880))
      done
      sleep 0.5
      for i in "${!programs[@]}"; do
        if [[ -z "${windows[$i]}" ]] || ! pause_window "${windows[$i]}"; then
          echo "measure-load.sh: ${labels[$i]} could not be paused" >&2
          failed=1
        fi
      done
    fi
    sleep "$warm"
    declare -A cpu_before=() wake_before=()
    for pid in "${runs[@]}"; do
      cpu_before[$pid]=$(cpu_ticks "$pid")
      wake_before[$pid]="$(switches "$pid")"
    done
    sleep "$seconds"
    for i in "${!runs[@]}"; do
      pid="${runs[$i]}" label="${labels[$i]}"
      cpu=$(awk -v a="$(cpu_ticks "$pid")" -v b="${cpu_before[$pid]}" -v t="$ticks" -v s="$seconds" \
        'BEGIN { printf "%.3f", (a - b) / t * 60 / s }')
      rss=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")
      read -r wake main < <( (echo "${wake_before[$pid]}" | sed 's/^/0|/'; switches "$pid" | sed 's/^/1|/') |
        awk -F'|' -v s="$seconds" -v p="$pid" '{ if ($1 == 0) b[$2] = $4; else a[$2] = $4 }
          END { for (t in a) { d = (a[t] - b[t]) / s; all += d; if (t == p) m = d }
            printf "%.1f %.1f\n", all, m }')
      split=$(threads "$pid" | head -n 4 | awk -F'|' '{ printf "%s%s %.2f", (NR > 1 ? ", " : ""), $1, $2 }')
      note=""
      if [[ "$label" == sitback || "$label" == baseline ]]; then
        if [[ "$mode" == tray ]]; then
          # Hidden, its window has no title to read: streaming, and no
          # window of its own shown.
          grep -q 'delivers video' "$work/$label/log" ||
            { note="   NOT AS ASKED: no video"; failed=1; }
          [[ -n "$(xdotool search --onlyvisible --pid "$pid" --name '상태' 2>/dev/null)" ]] &&
            { note="$note   NOT AS ASKED: its window shown"; failed=1; }
        else
          window="$(window_of "$pid")"
          title="$(title_of "$window")"
          judged_as "$mode" "$title" || { note="   NOT AS ASKED: title '$title'"; failed=1; }
        fi
      fi
      printf '%-11s %7.3f CPU s/min  %6.1f MiB  wakeups %5.1f/s (main thread %4.1f)  [%s]%s\n' \
        "$label" "$cpu" "$rss" "$wake" "$main" "$split" "$note"
      echo "$row|$label|$round|$cpu|$rss|$wake|$main" >>"$results"
    done
    for pid in "${runs[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${runs[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [[ -n "$tray_pid" ]]; then
      kill "$tray_pid" 2>/dev/null || true
      wait "$tray_pid" 2>/dev/null || true
      tray_pid=""
    fi
  done
done

# min/median/max over the rounds of each row's figures, and of sitback's
# ratio to each anchor (pair by pair: the programs of one round ran together).
echo
echo "== min / median / max of $rounds rounds (CPU s/min; ratio: sitback / anchor, each round's own)"
awk -F'|' '
  function mmm(list,   n, v, i, j, t) {
    n = split(list, v, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n ? sprintf("%.2f/%.2f/%.2f", v[1], v[int((n + 1) / 2)], v[n]) : "-"
  }
  { key = $1 "|" $2; cpu[key] = cpu[key] " " $4; wake[key] = wake[key] " " $6; main[key] = main[key] " " $7
    at[$1 "|" $2 "|" $3] = $4; if (!seen[$1]++) rows[++nrows] = $1; if (!lab[$1 "|" $2]++) labs[$1] = labs[$1] "|" $2
    rounds[$1] = ($3 > rounds[$1] ? $3 : rounds[$1]) }
  END {
    for (r = 1; r <= nrows; ++r) {
      row = rows[r]; n = split(substr(labs[row], 2), names, "|")
      for (i = 1; i <= n; ++i) {
        key = row "|" names[i]
        line = sprintf("%-9s %-11s %s CPU s/min  wakeups %s/s (main %s)", row, names[i], mmm(cpu[key]), mmm(wake[key]), mmm(main[key]))
        if (names[i] == "sitback")
          for (j = 1; j <= n; ++j) {
            if (names[j] == "sitback") continue
            ratios = ""
            for (k = 1; k <= rounds[row]; ++k) {
              s = at[row "|sitback|" k]; a = at[row "|" names[j] "|" k]
              if (a > 0) ratios = ratios " " s / a
            }
            line = line sprintf("  / %s %s", names[j], mmm(ratios))
          }
        # Against the bare chain, the cost of the source taken out of both.
        if (names[i] == "sitback" && lab[row "|source"] && lab[row "|bare chain"]) {
          ratios = ""
          for (k = 1; k <= rounds[row]; ++k) {
            s = at[row "|sitback|" k]; a = at[row "|bare chain|" k]; c = at[row "|source|" k]
            if (a - c > 0) ratios = ratios " " (s - c) / (a - c)
          }
          line = line sprintf("  / bare chain without the source %s", mmm(ratios))
        }
        print line
      }
    }
  }' "$results"
[[ -z "$failed" ]] || { echo "measure-load.sh: some rows did not run as asked (see above)" >&2; exit 1; }
