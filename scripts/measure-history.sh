#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the history costs the running program: CPU seconds and wakeups
# (context switches) of its writer thread and of the whole program, with
# the history on and off, watching a still picture; then, with it on,
# the same while watching is paused from the menu (nothing should move).
# Under its own Xvfb, with a home of its own.
#   usage: measure-history.sh [path/to/sitback] [seconds, default 130]
set -euo pipefail
bin="$(realpath "${1:-build/sitback}")"
seconds="${2:-130}"
here="$(cd "$(dirname "$0")" && pwd)"
ticks=$(getconf CLK_TCK)
work="$(mktemp -d)"
bash "$here/make-samples.sh" "$work/samples" >/dev/null
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
app=""
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
source_text="filesrc location=$work/samples/fine.png ! pngdec ! imagefreeze ! video/x-raw,framerate=10/1"

# "cpu-seconds switches" of the threads named $2 of process $1 (all: "").
usage() {
  local cpu=0 switches=0 task name
  for task in /proc/"$1"/task/*; do
    name="$(cat "$task/comm" 2>/dev/null)" || continue
    [[ -z "$2" || "$name" == "$2" ]] || continue
    cpu=$((cpu + $(awk '{print $14 + $15}' "$task/stat")))
    switches=$((switches + $(awk '/ctxt_switches/ {s += $2} END {print s}' "$task/status")))
  done
  awk -v c="$cpu" -v t="$ticks" -v s="$switches" 'BEGIN { printf "%.2f %d", c / t, s }'
}
report() {  # label, before, after (each "cpu switches"), seconds
  read -r c0 s0 <<<"$2"; read -r c1 s1 <<<"$3"
  awk -v l="$1" -v c="$((0))" -v a="$c0" -v b="$c1" -v x="$s0" -v y="$s1" -v t="$4" \
    'BEGIN { printf "%-34s %6.3f CPU s/min  %7.1f wakeups/min\n", l, (b - a) * 60 / t, (y - x) * 60 / t }'
}

run() {  # history on|off
  rm -rf "$work/home"; mkdir -p "$work/home/.config/sitback"
  [[ "$1" == off ]] && printf '[General]\nhistory=off\n' >"$work/home/.config/sitback/sitback.conf"
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state" \
    "$bin" --source "$source_text" >/dev/null 2>&1 &
  app=$!
  local main=""
  for _ in $(seq 300); do
    main="$(xdotool search --onlyvisible --name ' // 상태 : ' 2>/dev/null | head -n1)" && [[ -n "$main" ]] && break
    sleep 0.1
  done
  local all0 writer0 all1 writer1
  all0="$(usage "$app" "")"; writer0="$(usage "$app" "sitback history")"
  sleep "$seconds"
  all1="$(usage "$app" "")"; writer1="$(usage "$app" "sitback history")"
  report "history $1: whole program" "$all0" "$all1" "$seconds"
  [[ "$1" == on ]] && report "history $1: its writer thread" "$writer0" "$writer1" "$seconds"
  if [[ "$1" == on ]]; then
    # Paused from the main window's menu: its first two entries that can
    # be chosen are show/hide and "15분 동안 일시 정지".
    xdotool mousemove --window "$main" 60 60 click 3; sleep 1; xdotool key Down Down Return
    for _ in $(seq 50); do
      [[ "$(xdotool getwindowname "$main")" == "일시 정지"* ]] && break; sleep 0.1
    done
    echo "title now: $(xdotool getwindowname "$main")"
    sleep 2
    all0="$(usage "$app" "")"; writer0="$(usage "$app" "sitback history")"
    local main0; main0="$(usage "$app" "sitback")"
    sleep 60
    all1="$(usage "$app" "")"; writer1="$(usage "$app" "sitback history")"
    report "paused: whole program" "$all0" "$all1" 60
    report "paused: the UI thread" "$main0" "$(usage "$app" "sitback")" 60
    report "paused: the history's writer" "$writer0" "$writer1" 60
    ls -l "$work/home/.local/state/sitback/"
  fi
  kill "$app"; wait "$app" 2>/dev/null || true; app=""
}
run on
run off
