#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The warning's keys work whatever else of the program is open. The real
# program under Xvfb and openbox, without a tray, watches a picture that is
# swapped while it runs: fine while the person opens something of ours (the
# box that says the face judge fell back, 기록 지우기's question, a notice, the
# history window, the menu), then too close. For each of those, twice: Esc
# must pause watching (the warning goes, the title says paused, and what was
# open is there again, with the keyboard), and Ctrl+Q must end the program
# (exit code 0).
#   usage: warning-keys-e2e.sh path/to/sitback [output folder]
set -euo pipefail

bin="$(realpath "$1")"
out="$(realpath -m "${2:-$(dirname "$bin")/e2e-keys}")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../support/checks.sh"
source "$here/../support/x-display.sh"
rm -rf "$out"
mkdir -p "$out/bare"

bash "$here/../../scripts/make-samples.sh" "$out/samples" >/dev/null
# The picture is read again ten times a second; a rename swaps it whole.
picture="$out/picture.png"
show() { cp "$out/samples/$1.png" "$picture.new" && mv "$picture.new" "$picture"; }
source_text="multifilesrc location=$picture loop=true caps=image/png,framerate=10/1 ! pngdec"
# Without its module beside it, the program falls back from the face judge.
cp "$bin" "$out/bare/sitback"

run_id="sitback-keys-e2e-$$"
app_unset=(-u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME -u XDG_CONFIG_HOME
  -u XDG_DATA_HOME -u XDG_STATE_HOME -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u QT_SCALE_FACTOR)
app_set=(SITBACK_E2E_RUN="$run_id" QT_LOGGING_RULES="sitback.warning.debug=true"
  QT_MESSAGE_PATTERN="%{time process} %{category}: %{message}")

app=""
trap stop_all EXIT

wait_title() {  # window id, extended pattern, tenths of a second
  local title=""
  for _ in $(seq "$3"); do
    title="$(xdotool getwindowname "$1" 2>/dev/null || true)"
    [[ "$title" =~ $2 ]] && return 0
    sleep 0.1
  done
  return 1
}
active_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }
wait_active() {  # id; true once that window has the keyboard
  for _ in $(seq 300); do
    [[ "$(xdotool getactivewindow 2>/dev/null)" == "$1" ]] && return 0
    sleep 0.1
  done
  return 1
}
wait_active_named() {  # pattern
  for _ in $(seq 300); do
    active_name | grep -qE "$1" && return 0
    sleep 0.1
  done
  return 1
}
wait_gone() {  # id
  for _ in $(seq 300); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.1
  done
  return 1
}
# The menu, as a right click on the main window opens it: its id once it is
# on screen (a new window of ours that has no name).
open_menu() {  # main window
  local before after id
  before="$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort)"
  xdotool mousemove --window "$1" 400 300 click 3
  for _ in $(seq 300); do
    after="$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort)"
    id="$(comm -13 <(echo "$before") <(echo "$after") | head -n1)"
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# An entry counted from the menu's end (1: 끝내기), or in the submenu
# there: Right opens it on its first entry, then entries down from that;
# the menu has the keyboard while it is open.
menu_entry() {  # main window, entries up from the end[, entries down in its submenu]
  open_menu "$1" >/dev/null || return 1
  xdotool key --repeat "$2" --delay 50 Up
  if [[ -n "${3:-}" ]]; then
    xdotool key --delay 50 Right
    [[ "$3" -gt 0 ]] && xdotool key --repeat "$3" --delay 50 Down
  fi
  xdotool key Return
}
# The window that row opens over the main window; its id.
open_row() {  # row, main window
  local id=""
  case "$1" in
    box) id="$(wait_window '^sitback$' 300)" ;;
    question)
      menu_entry "$2" 4 1 && id="$(wait_window '^sitback$' 100)" ;;
    notice)
      # Yes to the question: the history is emptied, and a notice says so.
      if menu_entry "$2" 4 1 && id="$(wait_window '^sitback$' 100)" && [[ -n "$id" ]]; then
        wait_active "$id" && xdotool key shift+Tab space
        wait_gone "$id" || return 1
        id="$(wait_window '^sitback$' 100)"
      fi ;;
    history) menu_entry "$2" 4 0 && id="$(wait_window '^sitback 기록$' 100)" ;;
    menu) id="$(open_menu "$2")" ;;
  esac
  [[ -n "$id" ]] && echo "$id"
}

start_display 1366x768 || exit 1
rows=(box question notice history menu)
if compgen -G '/usr/lib/*/sitback/sitback-face.so' >/dev/null; then
  echo "skipped: the fallback box (the face module is installed on this machine)"
  rows=("${rows[@]:1}")
fi
for row in "${rows[@]}"; do
  for key in Escape ctrl+q; do
    what="$row, $key"
    log="$row-$key"
    home="$out/home-$log"
    mkdir -p "$home"
    show fine
    run="$bin"; options=()
    [[ "$row" == box ]] && { run="$out/bare/sitback"; options=(--judge face); }
    env "${app_unset[@]}" "${app_set[@]}" HOME="$home" "$run" "${options[@]}" \
      --source "$source_text" >"$out/$log.out" 2>"$out/$log.log" &
    app=$!
    main="$(wait_window '상태' 300)"
    if [[ -z "$main" ]] || ! wait_title "$main" '적당합니다' 300 >/dev/null; then
      fail "$what: the main window never said fine"
      stop_all; start_display 1366x768 || exit 1
      continue
    fi
    # No box for the skin judge: the main window is used as a person would.
    [[ "$row" != box ]] && { xdotool windowactivate "$main" 2>/dev/null || true; wait_active "$main"; }
    other="$(open_row "$row" "$main" || true)"
    if [[ -z "$other" ]]; then
      fail "$what: the window of ours never opened"
      give_up=1
    else
      give_up=0
      # The person reads what opened, as they would (the box may have come
      # before the main window).
      if [[ "$row" != menu ]]; then
        xdotool windowactivate "$other" 2>/dev/null || true
        wait_active "$other" || true
      fi
      shown="$(grep -c 'sitback.warning: shown' "$out/$log.log" || true)"
      show near
      check "$what: the warning takes the keyboard" wait_active_named '^sitback 경고$'
      import -window root "$out/$log.png"
      xdotool key "$key"
      if [[ "$key" == Escape ]]; then
        check "$what: the title says paused" wait_title "$main" '^일시 정지' 100
        check "$what: the warning is gone" test -z "$(window_named '^sitback 경고$')"
        if [[ "$row" == menu ]]; then
          check "$what: the menu is closed" wait_gone "$other"
        else
          check "$what: it is there again, with the keyboard" wait_active "$other"
          # Answerable: Esc closes it (the question: Cancel, nothing deleted).
          xdotool key Escape
          check "$what: it answers the keyboard" wait_gone "$other"
        fi
        wmctrl -i -c "$main"
        check_exit "$app" "$what: closing the main window ends it" 100
      else
        check_exit "$app" "$what: Ctrl+Q ends the program" 100
      fi
      app=""
    fi
    if [[ "${give_up:-0}" == 1 ]]; then
      import -window root "$out/$log-failed.png"
      kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; app=""
    fi
  done
done
stop_all

left_pids="$(grep -lsz "^SITBACK_E2E_RUN=$run_id\$" /proc/[0-9]*/environ 2>/dev/null \
  | cut -d/ -f3 || true)"
check "no process of the program left running" test -z "$left_pids"
# shellcheck disable=SC2086
[[ -n "$left_pids" ]] && kill $left_pids 2>/dev/null
echo "screenshots and logs in $out"
exit $((failures > 0))
