#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs build/sitback as a person would see it: under a real X server (Xvfb)
# with a window manager (openbox), on two monitors of different sizes (the
# primary one at each of two sizes, another of 1024 x 600 beside it), each
# with a panel that reserves space, on the sample pictures of
# scripts/make-samples.sh. Checks the title; every showing of the warning,
# looked at every 50 ms (covers its whole monitor, panel included, full
# screen, frameless, above the main window, its text centred on that
# monitor, on every monitor with --all-screens); the countdown's length;
# Esc (a pause: the warning goes and stays away) and Ctrl+Q (the end, exit
# code 0) sent while it shows; closing; the no-camera message; and the ways
# start-up can fail. Leaves screenshots, logs and the per-look record in the
# output folder.
#   usage: e2e-xvfb.sh [path/to/sitback] [output folder] [path/to/warning_sampler]
#                      [path/to/strut_panel]
#   E2E_SIZES="1280x800 1600x900" (default) and E2E_SAMPLE_SECONDS=14 change
#   the primary monitor's sizes and how long the warning is watched at each.
set -euo pipefail

bin="$(realpath "${1:-build/sitback}")"
out="$(realpath -m "${2:-build/e2e}")"
sampler="$(realpath "${3:-build/tests/e2e/warning_sampler}")"
panel="$(realpath "${4:-build/tests/e2e/strut_panel}")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../tests/support/checks.sh"
source "$here/../tests/support/x-display.sh"
read -r -a sizes <<<"${E2E_SIZES:-1280x800 1600x900}"
other_monitor=1024x600
sample_seconds="${E2E_SAMPLE_SECONDS:-14}"
rm -rf "$out/home"
mkdir -p "$out"

bash "$here/make-samples.sh" "$out/samples" >/dev/null
source_for() { echo "filesrc location=\"$out/samples/$1.png\" ! pngdec ! imagefreeze"; }

# The program runs with a home of its own, no session bus and a marker in
# its environment, so what it writes and any process it leaves behind can
# be found afterwards.
run_id="sitback-e2e-$$"
app_home="$out/home"
mkdir -p "$app_home"
app_unset=(-u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME
  -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY)
app_set=(HOME="$app_home" SITBACK_E2E_RUN="$run_id"
  QT_LOGGING_RULES="sitback.*.debug=true" QT_MESSAGE_PATTERN="%{time process} %{category}: %{message}")

# --- Start-up without a usable display, and the command line --------------

code=0
env "${app_unset[@]}" -u DISPLAY "${app_set[@]}" "$bin" >"$out/no-display.out" 2>"$out/no-display.err" || code=$?
check "no display: exit code 1 (was $code)" test "$code" -eq 1
check "no display: one line on standard error" test "$(wc -l <"$out/no-display.err")" -eq 1
check "no display: says so" grep -q 'no display' "$out/no-display.err"
check "no display: nothing on standard output" test ! -s "$out/no-display.out"

code=0
env "${app_unset[@]}" -u DISPLAY "${app_set[@]}" QT_QPA_PLATFORM=wayland "$bin" >/dev/null 2>"$out/wayland.err" || code=$?
check "Wayland without a compositor: exit code 1 (was $code)" test "$code" -eq 1
check "Wayland without a compositor: one line on standard error" \
  test "$(wc -l <"$out/wayland.err")" -eq 1

# A display that does not answer: Qt cannot start, and says so in one line.
code=0
env "${app_unset[@]}" "${app_set[@]}" DISPLAY=:65000 "$bin" >/dev/null 2>"$out/dead-display.err" \
  || code=$?
check "display that does not answer: exit code 1 (was $code)" test "$code" -eq 1
check "display that does not answer: one line on standard error" \
  test "$(wc -l <"$out/dead-display.err")" -eq 1

code=0; "$bin" --camera abc >/dev/null 2>"$out/usage.log" || code=$?
check "usage error: exit code 2 (was $code)" test "$code" -eq 2

if ! compgen -G '/dev/video*' >/dev/null; then
  code=0
  env "${app_unset[@]}" "${app_set[@]}" "$bin" --list-cameras >"$out/list.out" 2>"$out/list.err" || code=$?
  check "--list-cameras without cameras: exit code 0 (was $code)" test "$code" -eq 0
  check "--list-cameras without cameras: standard output empty" test ! -s "$out/list.out"
  check "--list-cameras without cameras: one line on standard error" \
    test "$(wc -l <"$out/list.err")" -eq 1
fi

# --- An X server with a window manager, one screen size at a time ----------

app=""
panels=()
others=()  # other programs' windows
stop_screen() {  # the program, the panels and other windows, then the display
  [[ -n "$app" ]] && { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }
  app=""
  local pid
  for pid in "${panels[@]}" "${others[@]}"; do
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  done
  panels=(); others=()
  stop_display
}
trap stop_screen EXIT

# Two RandR monitors on the one screen: the primary one of SIZE at the left,
# $other_monitor beside it at the top; Qt sees two screens. Right after the
# server starts, setting a monitor sometimes fails silently: look, and try
# again.
split_monitors() {  # SIZE
  local w="${1%x*}" h="${1#*x}"
  for _ in $(seq 100); do
    xrandr --setmonitor "*PRIMARY" "$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+0+0" none \
      >/dev/null 2>&1 || true
    xrandr --setmonitor OTHER "${other_monitor%x*}/271x${other_monitor#*x}/159+$w+0" screen \
      >/dev/null 2>&1 || true
    [[ "$(xrandr --listmonitors 2>/dev/null | head -n1)" == "Monitors: 2" ]] && return 0
    sleep 0.1
  done
  return 1
}

# A panel that reserves space on each monitor: at the bottom of the primary
# one, at the top of the other. Each says when the window manager has taken
# it (and so reserved its space): that is waited for, however long a busy
# machine takes, as long as the panel runs.
start_panels() {  # SIZE
  local w="${1%x*}" h="${1#*x}" i
  "$panel" "${w}x26+0+$((h - 26))" bottom >"$out/panel-0.out" 2>&1 &
  panels+=($!)
  "$panel" "${other_monitor%x*}x24+$w+0" top >"$out/panel-1.out" 2>&1 &
  panels+=($!)
  for i in 0 1; do
    until grep -q '^ready ' "$out/panel-$i.out"; do
      kill -0 "${panels[$i]}" 2>/dev/null || return 1
      sleep 0.1
    done
  done
}

start_app() {  # log name, sitback arguments...
  local log="$1"; shift
  env "${app_unset[@]}" "${app_set[@]}" "$bin" "$@" >"$out/$log.out" 2>"$out/$log.log" &
  app=$!
}
end_app() {  # closes the main window; the exit code must be 0
  local main="$1" what="$2" code=0
  wmctrl -i -c "$main"
  wait_exit "$what: closing the main window ends it"
}
wait_exit() {  # what; the program must end by itself with exit code 0
  check_exit "$app" "$1" 600
  app=""
}
give_up_app() {
  kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; app=""
}

# The sampler's summary line as got[key]=value.
declare -A got=()
read_summary() {  # record file
  local summary pair
  summary="$(tail -n1 "$1")"
  got=()
  for pair in ${summary#summary }; do got[${pair%%=*}]=${pair#*=}; done
}

# Each wait below lasts while the program runs and what it waits for has
# not happened; a minute bounds a hang.
app_alive() { [[ -n "$app" ]] && kill -0 "$app" 2>/dev/null; }

# Waits until the warning has the keyboard, as it takes it when it shows.
wait_warning_focused() {
  for _ in $(seq 600); do
    [[ "$(xdotool getactivewindow getwindowname 2>/dev/null)" == "sitback 경고" ]] && return 0
    app_alive || return 1
    sleep 0.1
  done
  return 1
}

shown_count() { grep -c 'sitback.warning: shown' "$1" || true; }  # app log

# Waits until a showing after the first COUNT has begun; false when the
# program ended first.
wait_next_showing() {  # app log, COUNT
  for _ in $(seq 600); do
    [[ "$(shown_count "$1")" -gt "$2" ]] && return 0
    app_alive || return 1
    sleep 0.1
  done
  return 1
}

# Waits until WINDOW's title is TITLE, or a showing after the first COUNT
# has begun (what was sent to the warning missed it); true for the title.
wait_title_or_next_showing() {  # window, title's beginning, app log, COUNT
  for _ in $(seq 600); do
    # The title starts with it (a paused title goes on to say until when).
    [[ "$(xdotool getwindowname "$1" 2>/dev/null)" == "$2"* ]] && return 0
    [[ "$(shown_count "$3")" -gt "$4" ]] && return 1
    app_alive || return 1
    sleep 0.1
  done
  return 1
}

# Gives the warning's copy on the other monitor (its left edge at X) the
# keyboard, as a person's click would, early in a fresh showing so that it
# stays up meanwhile; the warning's re-raising leaves the keyboard there.
focus_copy() {  # app log, X
  local copy candidate
  wait_next_showing "$1" "$(shown_count "$1")" || return 1
  for _ in $(seq 20); do
    copy=""
    for candidate in $(xdotool search --onlyvisible --name '^sitback 경고$' 2>/dev/null); do
      [[ "$(xwininfo -id "$candidate" 2>/dev/null | awk '/Absolute upper-left X/ {print $4}')" \
        == "$2" ]] && copy="$candidate"
    done
    if [[ -n "$copy" ]]; then
      xdotool windowactivate "$copy" 2>/dev/null || true
      for _ in $(seq 10); do
        [[ "$(xdotool getactivewindow 2>/dev/null)" == "$copy" ]] && return 0
        sleep 0.1
      done
    fi
    sleep 0.1
  done
  return 1
}

for size in "${sizes[@]}"; do
  w="${size%x*}"; h="${size#*x}"
  ow="${other_monitor%x*}"; oh="${other_monitor#*x}"
  screen="$((w + ow))x$((h > oh ? h : oh))"
  if ! start_display "$screen"; then
    stop_screen
    continue
  fi
  echo "== $size and $other_monitor on $DISPLAY"
  primary="${size}+0+0"
  other="${other_monitor}+${w}+0"
  monitors=(--monitor "$primary" --monitor "$other")
  check "$size: two monitors" split_monitors "$size"
  check "$size: a panel on each monitor" start_panels "$size"
  # The window manager leaves the panels' space out of the work area, so a
  # merely maximised window would not cover them.
  workarea="$(xprop -root _NET_WORKAREA | sed 's/.*= //' | cut -d, -f1-4 | tr -d ' ')"
  check "$size: the panels reserve their space (work area $workarea)" \
    test "$workarea" != "0,0,${screen%x*},${screen#*x}"

  # 1. Fine and too far: count and judgement in the title, no warning.
  for row in "fine|3500 // 상태 : 적당합니다." "far|1200 // 상태 : 너무멉니다."; do
    picture="${row%%|*}"; expected="${row#*|}"
    start_app "$picture-$size" --source "$(source_for "$picture")"
    id="$(wait_window '상태' 600)"
    if [[ -n "$id" ]]; then
      title=""
      for _ in $(seq 600); do
        title="$(xdotool getwindowname "$id")"; [[ "$title" == "$expected" ]] && break; sleep 0.1
      done
      check "$size $picture: title '$title'" test "$title" == "$expected"
      import -window root -crop "$primary" +repage "$out/$picture-$size.png"
      check "$size $picture: no warning" test -z "$(window_named '^sitback 경고$')"
      # Window lists and switchers show the program's own icon, installed or not.
      check "$size $picture: the window carries its icon" \
        bash -c "xprop -id $id _NET_WM_ICON | grep -q 'Icon (32 x 32)'"
      end_app "$id" "$size $picture"
    else
      fail "$size $picture: the main window never showed its status title"
      give_up_app
    fi
  done

  # 2. Too close: every showing of the warning on the primary monitor,
  # looked at every 50 ms; once closed through the window manager.
  log="near-$size"
  start_app "$log" --source "$(source_for near)"
  main=""; id="$(wait_window '^sitback 경고$' 600)"
  [[ -n "$id" ]] && main="$(wait_window '상태' 600)"
  if [[ -n "$id" && -n "$main" ]]; then
    record="$out/samples-$size.txt"
    "$sampler" "${monitors[@]}" --close "$main" "$out/$log.log" "$sample_seconds" >"$record"
    import -window root "$out/warning-$size-screen.png"
    import -window root -crop "$primary" +repage "$out/warning-$size.png"
    read_summary "$record"
    echo "$size: $(tail -n1 "$record")"
    check "$size: every look at the warning right (${got[right]}/${got[shown]})" \
      test "${got[shown]}" -gt 0 -a "${got[right]}" -eq "${got[shown]}"
    check "$size: the warning showed at least 3 times (${got[showings]})" \
      test "${got[showings]}" -ge 3
    check "$size: every finished showing was looked at" test "${got[unsampled]}" -eq 0
    check "$size: closed through the window manager, it came back" \
      test "${got[closed]}" -eq 1 -a "${got[back_after_close]}" -eq 1
    # Four precise one-second ticks from showing to hiding. Not for the
    # second showing, which the close cut short, nor the third, which came
    # with the countdown's timer already running.
    short="$(awk '/sitback.warning: shown/ {t = $1; n++; next}
      /sitback.warning: hidden/ && t != "" {if (n != 2 && n != 3 && $1 - t < 3.995) print $1 - t; t = ""}' \
      "$out/$log.log" | head -n1)"
    check "$size: a showing lasts four seconds${short:+ (one lasted only $short s)}" test -z "$short"
    title="$(xdotool getwindowname "$main")"
    check "$size: the title says too close ($title)" grep -q '가깝습니다' <<<"$title"
    # Closing the main window ends the program, even with the warning up.
    end_app "$main" "$size near, with the warning up"
  else
    fail "$size: no warning for a too-close picture"
    give_up_app
  fi

  # 3. The warning on every monitor: each covered, its text centred on it;
  # then Ctrl+Q on the other monitor's copy ends the program.
  log="near-all-$size"
  start_app "$log" --all-screens --source "$(source_for near)"
  main=""; id="$(wait_window '^sitback 경고$' 600)"
  [[ -n "$id" ]] && main="$(wait_window '상태' 600)"
  if [[ -n "$id" && -n "$main" ]]; then
    record="$out/samples-all-$size.txt"
    "$sampler" "${monitors[@]}" --every-monitor "$main" "$out/$log.log" 9 >"$record"
    import -window root "$out/warning-all-$size.png"
    read_summary "$record"
    echo "$size --all-screens: $(tail -n1 "$record")"
    check "$size --all-screens: every look at both monitors right (${got[right]}/${got[shown]})" \
      test "${got[shown]}" -gt 0 -a "${got[right]}" -eq "${got[shown]}"
    check "$size --all-screens: the warning showed at least 2 times (${got[showings]})" \
      test "${got[showings]}" -ge 2
    check "$size --all-screens: every finished showing was looked at" test "${got[unsampled]}" -eq 0
    # The copy on the other monitor answers the keys too. A showing may
    # end between the focus and the key, and the key then misses it: the
    # program runs on and shows the warning again, and it is sent again.
    sent=""
    for _ in 1 2 3 4 5; do
      focus_copy "$out/$log.log" "$w" || { app_alive && continue; break; }
      shown="$(shown_count "$out/$log.log")"
      xdotool key ctrl+q
      sent=1
      wait_next_showing "$out/$log.log" "$shown" || break
    done
    if [[ -n "$sent" ]]; then
      wait_exit "$size --all-screens: Ctrl+Q on the other monitor's warning ends the program"
    else
      fail "$size --all-screens: the warning on the other monitor never had the keyboard"
      give_up_app
    fi
  else
    fail "$size --all-screens: no warning for a too-close picture"
    give_up_app
  fi

  # 4. Esc while the warning shows: a pause. The warning goes and stays
  # away, the title says why, and the window the person was using before
  # the warning took the keyboard (another program's) has it again.
  log="near-esc-$size"
  start_app "$log" --source "$(source_for near)"
  main=""; id="$(wait_window '^sitback 경고$' 600)"
  [[ -n "$id" ]] && main="$(wait_window '상태' 600)"
  if [[ -n "$id" && -n "$main" ]] && wait_warning_focused; then
    # The person's window takes the keyboard; the warning, still too close,
    # takes it back at its next look.
    xmessage -title "person's window" "typing here" >/dev/null 2>&1 &
    others+=($!)
    person="$(wait_window "^person's window\$" 200)"
    [[ -n "$person" ]] && xdotool windowactivate "$person" 2>/dev/null
    for _ in $(seq 100); do
      [[ "$(xdotool getactivewindow 2>/dev/null)" == "$person" ]] && break; sleep 0.1
    done
    check "$size Esc: the warning takes the keyboard from another window" wait_warning_focused
    # As with Ctrl+Q above: a key that missed the showing is sent again.
    for _ in 1 2 3 4 5; do
      wait_warning_focused || break
      shown="$(shown_count "$out/$log.log")"
      xdotool key Escape
      wait_title_or_next_showing "$main" "일시 정지" "$out/$log.log" "$shown" && break
    done
    title="$(xdotool getwindowname "$main")"
    check "$size Esc: the title says paused ($title)" grep -q '^일시 정지: ' <<<"$title"
    for _ in $(seq 600); do
      [[ "$(xdotool getactivewindow 2>/dev/null)" == "$person" ]] && break; sleep 0.1
    done
    active="$(xdotool getactivewindow 2>/dev/null || true)"
    check "$size Esc: the person's window has the keyboard again (active: $active, main: $main)" \
      test -n "$person" -a "$active" == "$person"
    record="$out/samples-esc-$size.txt"
    "$sampler" "${monitors[@]}" "$main" "$out/$log.log" 2 >"$record"
    read_summary "$record"
    check "$size Esc: the warning is gone and does not come back (${got[shown]} looks saw it)" \
      test "${got[shown]}" -eq 0 -a "${got[between]}" -gt 0
    end_app "$main" "$size Esc, paused"
  else
    fail "$size Esc: no warning with the keyboard for a too-close picture"
    give_up_app
  fi

  # 5. A source that yields no video: the camera message, then exit code 0.
  start_app "no-camera-$size" --source "filesrc location=\"$out/missing.png\" ! pngdec ! imagefreeze"
  id="$(wait_window '^sitback$' 600)"
  if [[ -n "$id" ]]; then
    import -window root -crop "$primary" +repage "$out/no-camera-$size.png"
    check "$size no camera: main window not shown" test -z "$(window_named '상태|^Form1$')"
    xdotool windowactivate --sync "$id" key Return 2>/dev/null || xdotool key Return
    code=0; wait "$app" || code=$?; app=""
    check "$size no camera: exit code 0 (was $code)" test "$code" -eq 0
  else
    fail "$size: no-camera message never appeared"
    give_up_app
  fi

  stop_screen
done

# --- Nothing left behind ----------------------------------------------------

left_pids="$(grep -lsz "^SITBACK_E2E_RUN=$run_id\$" /proc/[0-9]*/environ 2>/dev/null \
  | cut -d/ -f3 || true)"
leftover="$(xargs -r ps -o pid=,args= -p <<<"$left_pids" || true)"
check "no process of the program left running${leftover:+: $leftover}" test -z "$leftover"
# shellcheck disable=SC2086
[[ -n "$left_pids" ]] && kill $left_pids 2>/dev/null
check "no session bus started (nothing under ~/.dbus)" test ! -e "$app_home/.dbus"
(cd "$app_home" && find . -type f | sort) >"$out/home-files.txt"
echo "files the libraries wrote in the program's home:"; sed 's/^/  /' "$out/home-files.txt"

echo "screenshots, logs and samples in $out"
exit $((failures > 0))
