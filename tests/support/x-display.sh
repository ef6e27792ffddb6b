# Sourced by the test scripts that look at the real program: an X server
# (Xvfb) with a window manager (openbox), and ways to find windows on it.
# Needs checks.sh, and $out, the folder for the servers' logs.
# SPDX-License-Identifier: GPL-3.0-or-later

# Windows are found by their Korean names, which xdotool and grep match
# only in a UTF-8 locale: the one every system has, whatever the caller's.
export LC_ALL=C.UTF-8
unset LANGUAGE

xvfb_pid=""; openbox_pid=""

start_display() {  # WIDTHxHEIGHT; false when no display could be started
  local number="$out/xvfb-$1.display"
  : >"$number"
  # Xvfb picks a free display number itself and writes it once it accepts
  # connections. -noreset: without it the server resets each time its last
  # client leaves, and a client connecting meanwhile (openbox, just after
  # a look with xprop) is refused.
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$number" \
    >"$out/xvfb-$1.log" 2>&1 &
  xvfb_pid=$!
  # Each wait lasts while the server or the window manager is alive and
  # starting (a busy machine takes its time); a minute bounds a hang.
  for _ in $(seq 600); do
    [[ -s "$number" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -s "$number" ]] || { fail "$1: Xvfb did not start (see $out/xvfb-$1.log)"; return 1; }
  export DISPLAY=":$(head -n1 "$number")"
  openbox >"$out/openbox-$1.log" 2>&1 &
  openbox_pid=$!
  for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$openbox_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "$1: openbox did not start (see $out/openbox-$1.log)"
  return 1
}

stop_display() {
  local pid
  for pid in "$openbox_pid" "$xvfb_pid"; do
    [[ -n "$pid" ]] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  done
  openbox_pid=""; xvfb_pid=""
}

# The program the script started ($app, when set) ended, then the display.
stop_all() {
  [[ -n "${app:-}" ]] && { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }
  app=""
  stop_display
}

window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }

wait_window() {  # pattern, tenths of a second; the window's id, or nothing
  local id=""
  for _ in $(seq "$2"); do
    id="$(window_named "$1")" && [[ -n "$id" ]] && break
    sleep 0.1
  done
  echo "$id"
}
