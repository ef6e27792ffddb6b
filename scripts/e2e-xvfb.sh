#!/usr/bin/env bash
# Runs build/sitback as a person would see it: under a real X server (Xvfb)
# with a window manager (openbox), on still pictures made here. Checks the
# title, the warning and the no-camera message, and leaves screenshots.
#   usage: e2e-xvfb.sh [path/to/sitback] [output folder]
set -euo pipefail

bin="$(realpath "${1:-build/sitback}")"
out="$(realpath -m "${2:-build/e2e}")"
mkdir -p "$out"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# A free display number.
for n in $(seq 90 140); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY="$display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# Still pictures, preview-sized: grey with a block of skin colour.
make_still() {  # name, rectangle "x0,y0 x1,y1" or ""
  local draw=()
  [[ -n "$2" ]] && draw=(-fill 'rgb(200,150,120)' -draw "rectangle $2")
  convert -size 162x122 'xc:rgb(128,128,128)' "${draw[@]}" "PNG24:$out/$1.png"
}
make_still appropriate "10,10 59,79"   # 50 x 70 = 3500 skin pixels
make_still too-close "0,0 161,121"     # every sampled pixel is skin

window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
wait_window() {  # pattern, seconds
  local id=""
  for _ in $(seq $(($2 * 10))); do
    id="$(window_named "$1")" && [[ -n "$id" ]] && break
    sleep 0.1
  done
  echo "$id"
}
source_for() { echo "filesrc location=$out/$1.png ! pngdec ! imagefreeze"; }

# 1. An appropriate distance: count and judgement in the title.
"$bin" --source "$(source_for appropriate)" >"$out/appropriate.log" 2>&1 &
app=$!; pids+=($app)
id="$(wait_window '상태' 10)"
if [[ -n "$id" ]]; then
  sleep 1
  title="$(xdotool getwindowname "$id")"
  [[ "$title" == "3500 // 상태 : 적당합니다." ]] && pass "title: $title" || fail "title: '$title'"
  import -window root "$out/main-window.png"
  [[ -z "$(window_named '^Form2$')" ]] && pass "no warning" || fail "warning shown"
else
  fail "main window never showed its status title"
fi
kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true

# 2. Too close: the warning covers the screen and counts down.
"$bin" --source "$(source_for too-close)" >"$out/too-close.log" 2>&1 &
app=$!; pids+=($app)
id="$(wait_window '^Form2$' 10)"
if [[ -n "$id" ]]; then
  sleep 1.3
  import -window root "$out/warning.png"
  eval "$(xdotool getwindowgeometry --shell "$id")"
  [[ "$WIDTH" -ge 1000 && "$HEIGHT" -ge 700 ]] && pass "warning ${WIDTH}x${HEIGHT}" \
    || fail "warning only ${WIDTH}x${HEIGHT}"
  corner="$(convert "$out/warning.png" -format '%[pixel:p{5,5}]' info:)"
  [[ "$corner" == "srgb(0,0,0)" || "$corner" == "black" ]] && pass "warning is black" \
    || fail "warning corner is $corner"
  # Antialiased text has few exactly-lime pixels: look for strong pure green.
  green="$(convert "$out/warning.png" -crop 177x13+424+378 +repage \
    -format '%[fx:(maxima.g > 0.7 && maxima.r < 0.3) ? 1 : 0]' info:)"
  [[ "$green" == "1" ]] && pass "green countdown text at (424, 378)" || fail "no green text"
  main="$(window_named '상태')"
  [[ -n "$main" ]] && xdotool getwindowname "$main" | grep -q '가깝습니다' \
    && pass "title says too close" || fail "title does not say too close"
  # Closing the main window ends the program, even with the warning up.
  wmctrl -i -c "$main"
  code=0
  for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then
    fail "still running after its main window was closed"
  else
    wait "$app" || code=$?
    [[ $code -eq 0 ]] && pass "closed with the warning up: exit code 0" \
      || fail "closed with the warning up: exit code $code"
  fi
else
  fail "no warning for a too-close picture"
fi
kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true

# 3. No camera: the message, answered with OK, then exit code 0.
"$bin" --source "filesrc location=$out/missing.png ! pngdec ! imagefreeze" \
  >"$out/no-camera.log" 2>&1 &
app=$!; pids+=($app)
id="$(wait_window '^Sitback$' 15)"
if [[ -n "$id" ]]; then
  import -window root "$out/no-camera.png"
  [[ -z "$(window_named '^Form1$')" ]] && pass "main window not shown" || fail "main window shown"
  xdotool windowactivate --sync "$id" key Return 2>/dev/null || xdotool key Return
  code=0; wait "$app" || code=$?
  [[ $code -eq 0 ]] && pass "no-camera exit code 0" || fail "no-camera exit code $code"
else
  fail "no-camera message never appeared"
  kill "$app" 2>/dev/null || true
fi

# 4. A bad option: usage error, exit code 2, no window.
code=0; "$bin" --camera abc >/dev/null 2>"$out/usage.log" || code=$?
[[ $code -eq 2 ]] && pass "usage error exit 2" || fail "usage error exit $code"

echo "screenshots in $out"
exit $((failures > 0))
