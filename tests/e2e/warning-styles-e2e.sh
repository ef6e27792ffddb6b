#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The warning's other styles as a person sees them, under Xvfb and openbox
# on two monitors: the frame (border) and, with a compositor (xcompmgr),
# the dimming (dim) are on both monitors with --all-screens, leave the
# mouse and the keyboard with the person's window under them, and go with
# their countdown; the notice style sends one notification (seen on a
# private session bus) for a long spell too close and shows no window;
# --warn-after 2 --warning-ends back on a clip (too close, then fine) warns
# only after two seconds, once, and ends when the person is back; with
# quiet-when=fullscreen a full-screen window of another program gets a
# notice instead. The default keeps its full-screen window (e2e-xvfb.sh
# checks it whole).
# Screenshots and logs in the output folder.
#   usage: warning-styles-e2e.sh path/to/sitback output-folder
set -u
bin="$(realpath "$1")"
out="$(realpath -m "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../support/checks.sh"
source "$here/../support/x-display.sh"
rm -rf "$out"
mkdir -p "$out/home"
bash "$here/../../scripts/make-samples.sh" "$out/samples" >/dev/null
near="filesrc location=$out/samples/near.png ! pngdec ! imagefreeze"

app=""; others=()
cleanup() {
  [[ -n "$app" ]] && { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; }
  for pid in "${others[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  stop_display
}
trap cleanup EXIT

start_display 2304x800 || exit 1
for _ in $(seq 100); do
  xrandr --setmonitor "*PRIMARY" "1280/339x800/212+0+0" none >/dev/null 2>&1 || true
  xrandr --setmonitor OTHER "1024/271x600/159+1280+0" screen >/dev/null 2>&1 || true
  [[ "$(xrandr --listmonitors 2>/dev/null | head -n1)" == "Monitors: 2" ]] && break
  sleep 0.1
done
check "two monitors" test "$(xrandr --listmonitors | head -n1)" == "Monitors: 2"

start_app() {  # log, arguments...
  local log="$1"; shift
  env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u QT_QPA_PLATFORM \
    -u WAYLAND_DISPLAY HOME="$out/home" QT_LOGGING_RULES="sitback.warning.debug=true" \
    QT_MESSAGE_PATTERN="%{time process} %{category}: %{message}" \
    "$bin" --source "$near" "$@" >"$out/$log.out" 2>"$out/$log.log" &
  app=$!
}
end_app() {  # what
  local main
  main="$(window_named '상태')"
  [[ -n "$main" ]] && wmctrl -i -c "$main"
  check_exit "$app" "$1: closing the main window ends it" 100
  app=""
}
wait_log() {  # log, pattern, tenths of a second
  for _ in $(seq "$3"); do
    grep -q "$2" "$out/$1.log" && return 0
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
pixel() {  # x y: "R,G,B" of the screen there
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null \
    | sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -n1
}

# The person's window in the middle of the primary monitor, with the keyboard.
xmessage -geometry 500x300+390+250 -bg white "person's window" >/dev/null 2>&1 &
others+=($!)
person="$(wait_window "^xmessage\$" 200)"
check "the person's window is there" test -n "$person"
xdotool windowactivate --sync "$person" 2>/dev/null
before="$(pixel 450 300)"

overlay_style() {  # style, what to see
  local style="$1"
  start_app "$style" --all-screens --warning-style "$style"
  if ! wait_log "$style" "$style painted" 300; then
    fail "$style: never painted"; end_app "$style"; return
  fi
  # The main window out of the way, on the other monitor's lower corner,
  # and the person back at their window.
  main="$(wait_window '상태' 100)"
  [[ -n "$main" ]] && xdotool windowmove --sync "$main" 2000 600 2>/dev/null
  xdotool windowactivate --sync "$person" 2>/dev/null
  # Raised on every tick meanwhile, it must leave the keyboard alone.
  sleep 1
  import -window root "$out/$style.png"
  check "$style: no full-screen warning" bash -c "! grep -q 'sitback.warning: shown\$' $out/$style.log"
  # Input passes through: the pointer over the middle finds the person's window.
  xdotool mousemove 640 400
  eval "$(xdotool getmouselocation --shell)"
  # (The window manager's frame around it, which holds the person's window.)
  check "$style: the pointer reaches the window under it ($WINDOW)" \
    bash -c "xwininfo -children -id $WINDOW | grep -q '\"xmessage\"'"
  check "$style: the person's window keeps the keyboard" \
    test "$(xdotool getactivewindow)" == "$person"
  "$2"
  # It goes with its countdown.
  check "$style: gone with its countdown" wait_log "$style" "overlay hidden" 100
  end_app "$style"
}
see_border() {
  for at in "5 5" "1275 795" "1290 10" "2298 595"; do
    # shellcheck disable=SC2086
    check "border: the frame at ($at) ($(pixel $at))" test "$(pixel $at)" == "255,90,0"
  done
  check "border: the middle untouched ($(pixel 450 300), was $before)" \
    test "$(pixel 450 300)" == "$before"
}
green_in() {  # GEOMETRY: some pixel there is the countdown's green
  import -window root -crop "$1" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[(),]' '/^[0-9]/ {if ($3 < 60 && $4 > 200 && $5 < 60) found = 1} END {exit !found}'
}
see_dim() {
  local now r
  now="$(pixel 450 300)"; r="${now%%,*}"
  check "dim: the person's window darkened to about 30 % ($before to $now)" \
    test "$r" -ge 50 -a "$r" -le 100
  # The other monitor's black wallpaper stays black; the text shows on both.
  check "dim: the countdown in the middle of the primary monitor" green_in 400x60+440+370
  check "dim: and of the other monitor" green_in 400x60+1592+270
}

overlay_style border see_border
if command -v xcompmgr >/dev/null; then
  xcompmgr >"$out/xcompmgr.log" 2>&1 &
  others+=($!)
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && \
      xdotool getactivewindow >/dev/null 2>&1 && break
    sleep 0.1
  done
  overlay_style dim see_dim
else
  echo "skip: dim (xcompmgr is not installed: no compositor)"
fi

# A delay and an ending when back, on a clip: four seconds too close, then
# at a good distance. The warning comes only once the spell has lasted two
# seconds, stays up without showing again, and goes once the person is
# back; the title judged every tick meanwhile.
clip="filesrc location=$out/samples/near.png ! pngdec ! imagefreeze num-buffers=40 ! \
video/x-raw,framerate=10/1 ! c. filesrc location=$out/samples/fine.png ! pngdec ! \
imagefreeze ! video/x-raw,framerate=10/1 ! c. concat name=c"
env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u QT_QPA_PLATFORM \
  -u WAYLAND_DISPLAY HOME="$out/home" \
  QT_LOGGING_RULES="sitback.warning.debug=true;sitback.desktop.debug=true" \
  QT_MESSAGE_PATTERN="%{time process} %{category}: %{message}" \
  "$bin" --source "$clip" --warn-after 2 --warning-ends back >"$out/delay.out" 2>"$out/delay.log" &
app=$!
check "delay: the warning came" wait_log delay "sitback.warning: shown$" 300
check "delay: and went once the person was back" wait_log delay "sitback.warning: hidden$" 150
main="$(window_named '상태')"
title="$(xdotool getwindowname "$main" 2>/dev/null)"
check "delay: the title says a good distance ($title)" grep -q '적당합니다' <<<"$title"
# Measured from the start-up's first line: Qt's process time starts at the
# first message on some releases, not at the program's start.
raised="$(awk 'NR == 1 {first = $1} /sitback.warning: raised$/ {printf "%.3f", $1 - first; exit}' \
  "$out/delay.log")"
check "delay: not before two seconds too close (raised at ${raised} s)" \
  awk -v t="$raised" 'BEGIN {exit !(t >= 2.0)}'
check "delay: shown once, not again and again ($(grep -c 'warning: shown$' "$out/delay.log"))" \
  test "$(grep -c 'warning: shown$' "$out/delay.log")" -eq 1
end_app delay

# Quiet over a program full screen (quiet-when=fullscreen): no black
# window while the person's window is full screen and active.
mkdir -p "$out/home/.config/sitback"
printf '[General]\nquiet-when=fullscreen\n' >"$out/home/.config/sitback/sitback.conf"
xdotool windowactivate --sync "$person" 2>/dev/null
wmctrl -i -r "$person" -b add,fullscreen
start_app quiet
main="$(wait_window '상태' 300)"
if [[ -n "$main" ]]; then
  xdotool windowactivate --sync "$person" 2>/dev/null
  check "fullscreen: a notice instead" wait_log quiet "notice sent" 100
  for _ in $(seq 20); do sleep 0.1; done
  check "fullscreen: no black window over it" bash -c "! grep -q 'sitback.warning: shown\$' $out/quiet.log"
  wmctrl -i -r "$person" -b remove,fullscreen
  check "fullscreen: the warning is back once it is not" wait_log quiet "sitback.warning: shown$" 100
  import -window root "$out/quiet-after.png"
  wmctrl -i -c "$main"
  check_exit "$app" "fullscreen: closing the main window ends it" 100
  app=""
else
  fail "fullscreen: the program did not start"; kill "$app"; app=""
fi
rm -f "$out/home/.config/sitback/sitback.conf"

# The notice: one notification for a spell too close, on a private bus.
bus_address="$(dbus-daemon --session --nofork --print-address 3 3>&1 >/dev/null 2>"$out/bus.log" \
  & echo "$!" >"$out/bus.pid")"
others+=("$(cat "$out/bus.pid")")
if [[ -n "$bus_address" ]]; then
  DBUS_SESSION_BUS_ADDRESS="$bus_address" dbus-monitor \
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    >"$out/notices.txt" 2>&1 &
  others+=($!)
  sleep 0.5
  DBUS_SESSION_BUS_ADDRESS="$bus_address" start_app notice --warning-style notice
  check "notice: sent" wait_log notice "notice sent" 300
  main="$(wait_window '상태' 100)"
  # Eight seconds too close: one spell, one notice.
  title=""
  for _ in $(seq 80); do title="$(xdotool getwindowname "$main" 2>/dev/null)"; sleep 0.1; done
  check "notice: the title says too close ($title)" grep -q '가깝습니다' <<<"$title"
  # (The other notification, a while after start, says where the menu is.)
  count="$(grep -c '너무 가까이' "$out/notices.txt")"
  check "notice: one notice for one spell ($count)" test "$count" -eq 1
  check "notice: no warning window" test -z "$(window_named '^sitback 경고$')"
  end_app notice
else
  fail "notice: no private session bus"
fi
exit $((failures > 0))
