#!/usr/bin/env bash
# CPU seconds per minute, peak memory and the split by thread of sitback
# previewing camera-like sources, each against the same chain run bare by
# gst-launch-1.0 (the source, rate limit to 10 a second, decoding, scaling
# and conversion to the preview's 162 x 122, into a fakesink). Runs under
# its own Xvfb; the two of each pair run one after the other, pair by pair.
#   usage: measure-load.sh [path/to/sitback] [seconds, default 60] [rounds, default 1]
#   SITBACK_MEASURE_SOURCES=yuy2,mjpeg,black picks the sources.
set -euo pipefail
bin="$(realpath "${1:-build/sitback}")"
seconds="${2:-60}"
rounds="${3:-1}"
ticks=$(getconf CLK_TCK)
out_caps='video/x-raw,format=BGRx,width=162,height=122'
work="$(mktemp -d)"
# A camera-like MJPEG source that costs next to nothing itself: a clip of
# one 1280 x 720 picture, 30 a second, played back in real time.
convert -seed 7 -size 1280x720 plasma:fractal -blur 0x2 -quality 85 "$work/frame.jpg"
gst-launch-1.0 -q multifilesrc location="$work/frame.jpg" loop=true \
  num-buffers=$(((seconds + 15) * 30)) caps=image/jpeg,framerate=30/1 ! jpegdec ! \
  jpegenc quality=85 ! matroskamux ! filesink location="$work/clip.mkv"

# label | source | what the bare chain does after it
sources=(
  "yuy2|videotestsrc is-live=true ! video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1|videorate drop-only=true max-rate=10 ! videoconvertscale add-borders=false ! $out_caps"
  "mjpeg|filesrc location=$work/clip.mkv ! matroskademux ! identity sync=true|videorate drop-only=true max-rate=10 ! jpegdec ! videoconvertscale add-borders=false ! $out_caps"
  "black|videotestsrc is-live=true pattern=black ! video/x-raw,width=640,height=480,framerate=30/1|videorate drop-only=true max-rate=10 ! videoconvertscale add-borders=false ! $out_caps"
)
wanted="${SITBACK_MEASURE_SOURCES:-yuy2,mjpeg,black}"

for n in $(seq 150 199); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY="$display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# CPU seconds of each thread, summed by thread name: "name seconds" lines.
threads() {
  for stat in /proc/"$1"/task/*/stat; do
    # The name sits in parentheses and may hold spaces.
    sed -E 's/^[0-9]+ \((.*)\) [A-Za-z] (.*)$/\1|\2/' "$stat" 2>/dev/null || true
  done | awk -F'|' -v t="$ticks" '{ split($2, f, " "); cpu[$1] += (f[11] + f[12]) / t }
    END { for (n in cpu) printf "%s|%.2f\n", n, cpu[n] }' | sort -t'|' -k2 -rn
}

measure() {  # label, command...
  local label="$1"; shift
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep "$seconds"
  local cpu peak split
  # utime + stime of the process and its reaped children, fields 14-17.
  cpu=$(awk -v t="$ticks" '{print ($14 + $15 + $16 + $17) / t}' "/proc/$pid/stat")
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  split=$(threads "$pid" | head -n 5 | awk -F'|' -v s="$seconds" \
    '{ printf "%s%s %.2f", (NR > 1 ? ", " : ""), $1, $2 * 60 / s }')
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v l="$label" -v c="$cpu" -v s="$seconds" -v p="$peak" \
    'BEGIN {printf "%-22s %6.2f CPU s/min   peak RSS %6.1f MiB", l, c * 60 / s, p / 1024}'
  echo "   [$split]"
}

for entry in "${sources[@]}"; do
  IFS='|' read -r label source tail <<<"$entry"
  [[ ",$wanted," == *",$label,"* ]] || continue
  echo "== $label: $source"
  for round in $(seq "$rounds"); do
    measure "sitback" "$bin" --source "$source"
    # shellcheck disable=SC2086
    measure "gst-launch, same chain" gst-launch-1.0 -q $source ! $tail ! fakesink sync=true
  done
done
