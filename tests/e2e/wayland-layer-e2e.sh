#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The warning as a Wayland layer surface, in the real program under
# headless sway (a wlroots compositor) on two outputs, each with the bar:
# the program picks the Wayland platform itself (DISPLAY set as well), and
# with --all-screens each style (full, dim, border) is an overlay layer
# surface on both outputs, over the bar. The full warning takes the
# keyboard whole (a key typed goes to it, Esc ends it) and gives it back
# to the person's window; clicks do not reach under it. dim and border
# leave keys and clicks to the person's window under them (the frame's
# own pixels too). With quiet-when=fullscreen, the person's window full
# screen gets a notice instead, sway telling. Screenshots (grim) and logs
# in the output folder.
# Skipped (exit 77), saying why, when the build has no LayerShellQt or
# sway, grim or wtype is not installed.
#   usage: wayland-layer-e2e.sh sitback output-folder ON|OFF input-probe pointer
set -u
bin="$(realpath "$1")"
out="$(realpath -m "$2")"
probe_bin="$4"
pointer_bin="${5:-}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../support/checks.sh"
if [[ "$3" != ON ]]; then
  echo "skipped: built without LayerShellQt for Qt 6 (liblayershellqtinterface-dev, Debian 13 on)"
  exit 77
fi
for tool in sway swaymsg grim wtype convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (apt-get install sway grim wtype imagemagick)"
    exit 77
  fi
done
export LC_ALL=C.UTF-8
unset LANGUAGE
rm -rf "$out"
mkdir -p "$out/home"
bash "$here/../../scripts/make-samples.sh" "$out/samples" >/dev/null

# sway refuses to run as root: as root it runs as nobody, in a runtime
# folder of that user's (outside $out, which nobody may not reach).
run="$(mktemp -d /tmp/sitback-sway.XXXXXX)"
as_sway=()
if [[ $(id -u) -eq 0 ]]; then
  chown 65534:65534 "$run"
  as_sway=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 700 "$run"
sway_pid=""; app=""; others=()
cleanup() {
  [[ -n "$app" ]] && { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; }
  for pid in "${others[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  [[ -n "$sway_pid" ]] && { kill "$sway_pid" 2>/dev/null; wait "$sway_pid" 2>/dev/null; }
  rm -rf "$run"
}
trap cleanup EXIT

cat >"$run/config" <<'CONFIG'
output HEADLESS-1 resolution 1280x800 position 0 0 bg #204060 solid_color
xwayland disable
default_border none
# The program's main window out of the way, on the second output, and
# the keyboard left with the person's window when it comes.
for_window [app_id="io.github.sitback"] move container to output HEADLESS-2
no_focus [app_id="io.github.sitback"]
bar {
  position top
}
CONFIG
chmod 644 "$run/config"
env -i PATH="$PATH" XDG_RUNTIME_DIR="$run" HOME="$run" WLR_BACKENDS=headless \
  WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_sway[@]}" sway -d -c "$run/config" \
  >"$out/sway.log" 2>&1 &
sway_pid=$!
socket=""; ipc=""
for _ in $(seq 300); do
  socket="$(find "$run" -maxdepth 1 -type s -name 'wayland-*' | head -n1)"
  ipc="$(find "$run" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n1)"
  [[ -n "$socket" && -n "$ipc" ]] && break
  kill -0 "$sway_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$socket" || -z "$ipc" ]]; then
  fail "sway did not start (see $out/sway.log)"
  exit 1
fi
export WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc" XDG_RUNTIME_DIR="$run"
swaymsg create_output >/dev/null
swaymsg output HEADLESS-2 resolution 1024x600 position 1280 0 bg '#206040' solid_color >/dev/null
check "two outputs" test "$(swaymsg -t get_outputs | grep -c '"name": "HEADLESS-')" -eq 2

# A mouse and a keyboard: sway's headless outputs come without them. Each
# wtype brings a keyboard of its own for its keys, and one that stays
# keeps the seat's keyboard (a client's keyboard goes, with its focus, when
# the seat's last one goes, and comes back too late for the next key).
exec 7<> <(:)
"$pointer_bin" <&7 >"$out/pointer.out" 2>&1 &
others+=($!)
wtype -s 290000 &
others+=($!)
pixel() {  # output x y (on that output): "R,G,B"
  grim -o "$1" - 2>/dev/null | convert png:- -crop "1x1+$2+$3" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -n1
}
seen=""
wait_pixel() {  # output x y test [its argument]: until the pixel there passes (30 s at most)
  local output="$1" x="$2" y="$3"
  shift 3
  for _ in $(seq 300); do
    seen="$(pixel "$output" "$x" "$y")"
    "$@" "$seen" && return 0
    sleep 0.1
  done
  return 1
}
check_pixel() {  # what, then wait_pixel's arguments: says what was seen
  local what="$1"
  shift
  if wait_pixel "$@"; then pass "$what ($seen)"; else fail "$what ($seen)"; fi
}
is() { [[ "$2" == "$1" ]]; }
green_in() {  # output GEOMETRY: some pixel there is the warning's green (30 s at most)
  for _ in $(seq 300); do
    grim -o "$1" - 2>/dev/null | convert png:- -crop "$2" +repage -depth 8 txt:- 2>/dev/null |
      awk -F'[(),]' '/^[0-9]/ {if ($3 < 60 && $4 > 200 && $5 < 60) found = 1} END {exit !found}' &&
      return 0
    sleep 0.1
  done
  return 1
}
darkened() { local r="${1%%,*}"; [[ -n "$r" ]] && ((r >= 50 && r <= 100)); }
wait_file() {  # file, pattern, tenths of a second
  for _ in $(seq "$3"); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
check "a pointer device" wait_file "$out/pointer.out" '^ready$' 100

# The person's window, tiled on the first output, with the keyboard. It
# says each key, click and change of the keyboard on a line of its own.
swaymsg focus output HEADLESS-1 >/dev/null
env -u DISPLAY QT_QPA_PLATFORM=wayland "$probe_bin" >"$out/probe.out" 2>"$out/probe.log" &
others+=($!)
probe_lines() { wc -l <"$out/probe.out"; }
said_since() {  # line count, pattern: the probe said it after that line
  tail -n +"$(($1 + 1))" "$out/probe.out" | grep -q "$2"
}
wait_said() {  # line count, pattern: until the probe says it (30 s at most)
  for _ in $(seq 300); do
    said_since "$1" "$2" && return 0
    sleep 0.1
  done
  return 1
}
keyboard_is() {  # in|out: the probe's last word on the keyboard
  [[ "$(grep '^keyboard' "$out/probe.out" | tail -n1)" == "keyboard $1" ]]
}
wait_keyboard() {  # in|out
  for _ in $(seq 300); do keyboard_is "$1" && return 0; sleep 0.1; done
  return 1
}
check "the person's window is there with the keyboard" wait_file "$out/probe.out" '^keyboard in$' 300
click_at() {  # x y in the layout
  swaymsg seat - cursor set "$1" "$2" >/dev/null
  swaymsg seat - cursor press button1 >/dev/null
  swaymsg seat - cursor release button1 >/dev/null
}

# Too close from the start; each warning stays up until it is ended (no
# countdown to race).
near="filesrc location=$out/samples/near.png ! pngdec ! imagefreeze"
start_app() {  # log, arguments...
  local log="$1"
  shift
  env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u QT_QPA_PLATFORM DISPLAY=:99 HOME="$out/home" \
    DBUS_SESSION_BUS_ADDRESS=none: QT_LOGGING_RULES="sitback.warning.debug=true" \
    QT_MESSAGE_PATTERN="%{time process} %{category}: %{message}" WAYLAND_DEBUG=client \
    "$bin" --source "$near" --all-screens --warning-ends back "$@" \
    >"$out/$log.out" 2>"$out/$log.log" &
  app=$!
}
end_app() {  # style
  swaymsg '[app_id="io.github.sitback"] kill' >/dev/null 2>&1
  check_exit "$app" "$1: closing the main window ends it" 100
  app=""
}
layers_asked() {  # log: the outputs the program asked overlay layer surfaces on
  grep -o 'get_layer_surface(new id zwlr_layer_surface_v1[@#][0-9]*, wl_surface[@#][0-9]*, wl_output[@#][0-9]*, 3, "sitback-warning")' "$1" |
    sed 's/.*\(wl_output[@#][0-9]*\).*/\1/' | sort -u | wc -l
}

style_on_layers() {  # style, what to see
  local style="$1" painted="painted" lines
  [[ "$style" != full ]] && painted="$style painted"
  swaymsg '[title="^probe$"] focus' >/dev/null
  check "$style: the person has the keyboard" wait_keyboard in
  lines="$(probe_lines)"
  start_app "$style" --warning-style "$style"
  # Painted on both outputs.
  if ! wait_file "$out/$style.log" "sitback.warning: $painted" 300; then
    fail "$style: never painted"; end_app "$style"; return
  fi
  check "$style: painted on each output" \
    bash -c "for _ in \$(seq 300); do test \$(grep -c 'sitback.warning: $painted\$' '$out/$style.log') -ge 2 && exit 0; sleep 0.1; done; exit 1"
  check "$style: an overlay layer surface on each output ($(layers_asked "$out/$style.log"))" \
    test "$(layers_asked "$out/$style.log")" -ge 2
  check "$style: the main window a Wayland window (not XWayland's)" \
    bash -c "swaymsg -t get_tree | grep -q '\"app_id\": \"io.github.sitback\"'"
  "$2" "$lines"
  end_app "$style"
}

see_full() {  # probe's line count before it showed
  local lines="$1"
  check_pixel "full: black over the bar on the first output" HEADLESS-1 5 5 is 0,0,0
  check_pixel "full: and over the second" HEADLESS-2 1019 595 is 0,0,0
  for output in HEADLESS-1 HEADLESS-2; do grim -o "$output" "$out/full-$output.png"; done
  check "full: the keyboard taken from the person's window" wait_keyboard out
  # A key and a click while it is up, then Esc, then a key after it.
  wtype a
  click_at 640 400
  wtype -k Escape
  check "full: Esc ends it" wait_file "$out/full.log" "sitback.warning: hidden" 50
  check "full: the keyboard back with the person's window" wait_keyboard in
  wtype b
  check "full: the next key is the person's" wait_said "$lines" '^key b$'
  check "full: the key typed while it was up did not reach the window under it" \
    bash -c "! tail -n +$((lines + 1)) '$out/probe.out' | grep -q '^key a\$'"
  check "full: nor the click" bash -c "! tail -n +$((lines + 1)) '$out/probe.out' | grep -q '^click'"
}
passes_through() {  # style, probe's line count before it showed, x y of a click
  local style="$1" lines="$2" key="${1:0:1}"
  wtype "$key"
  click_at "$3" "$4"
  check "$style: a key typed reaches the person's window" wait_said "$lines" "^key $key\$"
  check "$style: and a click at ($3, $4)" wait_said "$lines" '^click'
  check "$style: the keyboard never left it" \
    bash -c "! tail -n +$((lines + 1)) '$out/probe.out' | grep -q '^keyboard out\$'"
}
see_dim() {
  check_pixel "dim: the person's white window darkened" HEADLESS-1 200 600 darkened
  check "dim: its words in the middle of the second output" green_in HEADLESS-2 400x60+312+270
  for output in HEADLESS-1 HEADLESS-2; do grim -o "$output" "$out/dim-$output.png"; done
  passes_through dim "$1" 200 600
}
see_border() {
  check_pixel "border: the frame over the bar on the first output" \
    HEADLESS-1 5 5 is 255,90,0
  check_pixel "border: and on the second" HEADLESS-2 1019 595 is 255,90,0
  check_pixel "border: the middle untouched" HEADLESS-1 640 600 is 255,255,255
  for output in HEADLESS-1 HEADLESS-2; do grim -o "$output" "$out/border-$output.png"; done
  # On the frame itself, over the person's window.
  passes_through border "$1" 10 400
}

style_on_layers full see_full
style_on_layers dim see_dim
style_on_layers border see_border

# Quiet over a program full screen (quiet-when=fullscreen), told by sway:
# a notice instead while the person's window is full screen, the warning
# once it is not.
mkdir -p "$out/home/.config/sitback"
printf '[General]\nquiet-when=fullscreen\n' >"$out/home/.config/sitback/sitback.conf"
swaymsg '[title="^probe$"] fullscreen enable' >/dev/null
start_app quiet
check "fullscreen: a notice instead" wait_file "$out/quiet.log" "notice sent" 300
check "fullscreen: no warning over it" bash -c "! grep -q 'sitback.warning: shown\$' '$out/quiet.log'"
swaymsg '[title="^probe$"] fullscreen disable' >/dev/null
check "fullscreen: the warning once it is not" wait_file "$out/quiet.log" "sitback.warning: shown$" 100
end_app quiet
exit $((failures > 0))
