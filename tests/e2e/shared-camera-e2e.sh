#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program with --shared, as a person sees it, on a PipeWire session
# with a fake camera (run it through tests/support/pipewire-session.sh): the
# camera is listed; the program shows its frames while another program reads
# the same camera; the camera taken away turns the preview black and its
# return brings the picture back; without PipeWire it says why. Under Xvfb
# with openbox; leaves screenshots and logs in the output folder.
#   usage: pipewire-session.sh run shared-camera-e2e.sh path/to/sitback [output folder]
set -euo pipefail

bin="$(realpath "$1")"
out="$(realpath -m "${2:-build/e2e-shared}")"
session="${SITBACK_TEST_PIPEWIRE_SESSION:?run this through tests/support/pipewire-session.sh}"
mkdir -p "$out"
rm -f "$out"/*.png
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../support/checks.sh"
source "$here/../support/x-display.sh"
uptime_now() { cut -d' ' -f1 /proc/uptime; }
app_env=(-u QT_QPA_PLATFORM QT_LOGGING_RULES="sitback.capture.debug=true"
  QT_MESSAGE_PATTERN="%{time boot} %{category}: %{message}")
no_pipewire="$(mktemp -d)"
chmod 700 "$no_pipewire"

# --- Listing -------------------------------------------------------------------

code=0
"$bin" --list-cameras --shared >"$out/list.out" 2>"$out/list.err" || code=$?
check "--list-cameras --shared: exit code 0 (was $code)" test "$code" -eq 0
check "--list-cameras --shared: the fake camera, and no screen cast" \
  test "$(cat "$out/list.out")" == "$(printf '0\tFake camera\tfake-camera')"
check "--list-cameras --shared: nothing on standard error" test ! -s "$out/list.err"

code=0
env XDG_RUNTIME_DIR="$no_pipewire" "$bin" --list-cameras --shared >"$out/list-none.out" \
  2>"$out/list-none.err" || code=$?
check "--list-cameras --shared without PipeWire: exit code 0 (was $code)" test "$code" -eq 0
check "--list-cameras --shared without PipeWire: standard output empty" test ! -s "$out/list-none.out"
check "--list-cameras --shared without PipeWire: one line that says why" \
  test "$(wc -l <"$out/list-none.err")" -eq 1 -a -n "$(grep 'PipeWire cannot be reached' "$out/list-none.err")"

# --- The program on a screen ------------------------------------------------------

app=""; reader=""
stop_all() {
  for pid in "$reader" "$app"; do
    [[ -n "$pid" ]] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  done
  stop_display
  rm -rf "$no_pipewire"
}
trap stop_all EXIT
start_display 1280x800 || exit 1

# How bright the preview at (2, 2) of the main window is, 0 (black) to 1.
preview_brightness() {  # window id, screenshot name
  import -window "$1" "$out/$2.png" 2>/dev/null || { echo 0; return; }
  convert "$out/$2.png" -crop 162x122+2+2 +repage -format '%[fx:mean]' info:
}
bright() { awk -v b="$1" 'BEGIN { exit !(b > 0.2) }'; }
black() { awk -v b="$1" 'BEGIN { exit !(b < 0.01) }'; }
wait_preview() {  # window id, "bright" or "black", tenths of a second, screenshot name
  local level=0
  for _ in $(seq "$3"); do
    level="$(preview_brightness "$1" "$4")"
    "$2" "$level" && return 0
    sleep 0.1
  done
  return 1
}

env "${app_env[@]}" "$bin" --shared >"$out/app.out" 2>"$out/app.log" &
app=$!
main="$(wait_window '상태' 300)"
if [[ -z "$main" ]]; then
  fail "the main window never showed its status title"
  exit 1
fi
check "the preview shows the shared camera" wait_preview "$main" bright 100 shared
title="$(xdotool getwindowname "$main")"
check "count and judgement in the title ($title)" grep -Eq '^[0-9]+ // 상태 : ' <<<"$title"

# Another program (a call) takes the same camera while the preview runs.
gst-launch-1.0 -q pipewiresrc target-object=fake-camera num-buffers=100 ! video/x-raw ! fakesink \
  >"$out/reader.log" 2>&1 &
reader=$!
links=0
for _ in $(seq 200); do
  links="$(pw-link -l 2>/dev/null | grep -c '|->' || true)"
  ((links >= 2)) && break
  sleep 0.1
done
check "both programs read the camera at the same time ($links links)" test "$links" -ge 2
code=0
wait "$reader" || code=$?
reader=""
check "the other program got all its frames (exit code $code)" test "$code" -eq 0
check "the preview still shows the camera" wait_preview "$main" bright 50 shared-after-call
check "the preview never lost the camera meanwhile" \
  test -z "$(grep -E 'lost or failed' "$out/app.log")"

# The camera goes away, then comes back.
bash "$session" remove-camera
check "the camera taken away turns the preview black" wait_preview "$main" black 200 camera-gone
bash "$session" add-camera
back="$(uptime_now)"
check "the camera back brings the picture back" wait_preview "$main" bright 300 camera-back
shown="$(awk '/delivers video/ { t = $1 } END { print t }' "$out/app.log")"
echo "camera back to first frame: $(awk -v a="$back" -v b="$shown" 'BEGIN { printf "%.2f s", b - a }')"

wmctrl -i -c "$main"
check_exit "$app" "closing the main window ends it" 100
app=""

# --- No PipeWire --------------------------------------------------------------------

env "${app_env[@]}" XDG_RUNTIME_DIR="$no_pipewire" "$bin" --shared >/dev/null \
  2>"$out/no-pipewire.log" &
app=$!
box="$(wait_window '^sitback$' 300)"
if [[ -n "$box" ]]; then
  import -window root "$out/no-pipewire.png"
  check "without PipeWire: the reason on standard error" \
    grep -q 'sitback: no camera 0: PipeWire cannot be reached' "$out/no-pipewire.log"
  check "without PipeWire: the main window is not shown" test -z "$(window_named '상태|^Form1$')"
  xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
  code=0
  wait "$app" || code=$?
  check "without PipeWire: exit code 0 once the message is read (was $code)" test "$code" -eq 0
else
  fail "without PipeWire: the camera message never appeared"
fi
app=""

echo "screenshots and logs in $out"
exit $((failures > 0))
