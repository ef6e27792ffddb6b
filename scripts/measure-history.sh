#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the history costs the running program: CPU seconds a minute and
# wakeups a second of the whole program and of its writer thread, history
# on beside history off (two programs started together, each with a home of
# its own), on a camera-like clip (scripts/camera-clip.sh: frames that change,
# so nothing is skipped as a still scene), played in real time; then both
# paused from the window's menu (nothing should move). Counted from 5 s after
# each state began; each program's title is checked (judging, then paused).
# The rules: scripts/measure-common.sh. Under its own Xvfb.
#   usage: measure-history.sh [path/to/sitback] [seconds, default 60] [rounds, default 3]
set -euo pipefail
bin="$(realpath "${1:-build/sitback}")"
seconds="${2:-60}"
rounds="${3:-3}"
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
# shellcheck source=scripts/measure-common.sh
. scripts/measure-common.sh
trap measure_cleanup EXIT
# shellcheck source=scripts/camera-clip.sh
. scripts/camera-clip.sh
warm=5
bash scripts/make-samples.sh "$work/samples" >/dev/null
camera_clip "$work/samples/fine.png" 640x480 30 $(((seconds + warm) * 2 + 30)) "$work/clip.mkv"
source_text="filesrc location=$work/clip.mkv ! matroskademux ! identity sync=true"
measure_display

start() {  # history on|off: starts the program, prints its pid
  local home="$work/home-$1"
  rm -rf "$home"
  mkdir -p "$home/.config/sitback" "$home/run"
  chmod 700 "$home/run"
  printf '[General]\nhistory=%s\n' "$1" >"$home/.config/sitback/sitback.conf"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" \
    XDG_RUNTIME_DIR="$home/run" "$bin" --source "$source_text" >/dev/null 2>&1 &
  echo $!
}
# The menu of the window opened and "pause until resumed" (4 down) chosen.
pause() {  # pid
  local window
  window="$(xdotool search --all --onlyvisible --pid "$1" --name '상태' 2>/dev/null | head -n1)"
  [[ -n "$window" ]] || return 1
  for _ in 1 2 3; do
    xdotool mousemove --window "$window" 80 200 click 3
    sleep 0.5
    xdotool key Down Down Down Down Return
    sleep 0.5
    [[ "$(xdotool getwindowname "$window")" == *'일시 정지'* ]] && return 0
  done
  return 1
}

failed=""
: >"$work/results"  # state|history|what|round|cpu|wakeups
for round in $(seq "$rounds"); do
  pids=("$(start on)" "$(start off)")
  labels=(on off)
  for state in watching paused; do
    if [[ "$state" == paused ]]; then
      # Apart by more than a window is wide, so each click lands on its own.
      x=0
      for pid in "${pids[@]}"; do
        window="$(xdotool search --all --onlyvisible --pid "$pid" --name '상태' 2>/dev/null | head -n1)"
        [[ -n "$window" ]] && xdotool windowmove "$window" "$x" 0
        x=$((x + 880))
      done
      sleep 0.5
      for i in 0 1; do
        pause "${pids[$i]}" || { echo "measure-history.sh: history ${labels[$i]} could not be paused" >&2; failed=1; }
      done
    fi
    sleep "$warm"
    declare -A all0=() writer0=()
    for i in 0 1; do
      all0[$i]="$(measure_usage "${pids[$i]}")"
      writer0[$i]="$(measure_usage "${pids[$i]}" "sitback history")"
    done
    sleep "$seconds"
    for i in 0 1; do
      pid="${pids[$i]}"
      title="$(measure_title "$pid")"
      note=""
      if [[ "$state" == watching && ! "$title" =~ ^[0-9]+\ //\ 상태 ]] ||
        [[ "$state" == paused && "$title" != *'일시 정지'* ]]; then
        note="   NOT AS ASKED: title '$title'"
        failed=1
      fi
      read -r cpu wake <<<"$(measure_rate "${all0[$i]}" "$(measure_usage "$pid")" "$seconds")"
      read -r wcpu wwake <<<"$(measure_rate "${writer0[$i]}" "$(measure_usage "$pid" "sitback history")" "$seconds")"
      printf 'round %d %-8s history %-3s  program %6.3f CPU s/min %6.2f wakeups/s   writer %6.3f CPU s/min %6.2f wakeups/s%s\n' \
        "$round" "$state" "${labels[$i]}" "$cpu" "$wake" "$wcpu" "$wwake" "$note"
      echo "$state|${labels[$i]}|program|$round|$cpu|$wake" >>"$work/results"
      echo "$state|${labels[$i]}|writer|$round|$wcpu|$wwake" >>"$work/results"
    done
  done
  find "$work/home-on/.local/state/sitback/" -type f -printf '  history on keeps: %f %s bytes\n'
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  pids=()
done

echo
echo "== min/median/max of $rounds rounds"
for state in watching paused; do
  for what in program writer; do
    for history in on off; do
      [[ "$what" == writer && "$history" == off ]] && continue
      cpu="$(awk -F'|' -v s="$state" -v h="$history" -v w="$what" '$1 == s && $2 == h && $3 == w { print $5 }' "$work/results" | measure_mmm)"
      wake="$(awk -F'|' -v s="$state" -v h="$history" -v w="$what" '$1 == s && $2 == h && $3 == w { print $6 }' "$work/results" | measure_mmm)"
      printf '%-8s history %-3s %-7s %s CPU s/min  %s wakeups/s\n' "$state" "$history" "$what" "$cpu" "$wake"
    done
  done
  # The history's own cost: on against off, round by round.
  difference="$(awk -F'|' -v s="$state" '$1 == s && $3 == "program" { c[$2 "|" $4] = $5 }
    END { for (k in c) { split(k, p, "|"); if (p[1] == "on" && ("off|" p[2]) in c) print c[k] - c["off|" p[2]] } }' "$work/results" | measure_mmm)"
  printf '%-8s on minus off (whole program): %s CPU s/min\n' "$state" "$difference"
done
[[ -z "$failed" ]] || { echo "measure-history.sh: some runs did not do what they were run for" >&2; exit 1; }
