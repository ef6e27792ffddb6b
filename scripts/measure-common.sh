# shellcheck shell=bash disable=SC2034,SC2154
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the measuring scripts: the rules every figure keeps.
#   - counted from the end of a warm-up on (start-up is not what runs all
#     day): take a snapshot, wait, take another, subtract;
#   - wakeups are voluntary context switches (the thread went to sleep and
#     was woken); the involuntary ones a busy machine adds are not ours;
#   - every program compared is started together with the others, so the
#     load of the machine falls on them alike, and each round's figures are
#     set against each other only within that round;
#   - a program that did not do what it was run for (its title says) fails
#     the script instead of giving a figure.
# Needs $work, a folder of the script's own.

measure_ticks=$(getconf CLK_TCK)

# What the script started: its programs' pids in `pids`, its Xvfb in
# measure_xvfb; measure_cleanup ends them and removes $work (trap it on EXIT).
measure_xvfb=""
pids=()
measure_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n "$measure_xvfb" ]] && kill "$measure_xvfb" 2>/dev/null
  rm -rf "$work"
}

# An Xvfb of its own; DISPLAY set for the caller. measure_xvfb holds its pid.
measure_display() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" \
    >/dev/null 2>&1 &
  measure_xvfb=$!
  for _ in $(seq 200); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

# A snapshot of process $1's threads named $2 (all: empty): CPU ticks
# (with all threads, those that ended too, read from the process itself)
# and each thread's wakeups, as "ticks tid:wakeups ...".
measure_usage() {
  local task name cpu=0 wakes=""
  if [[ -z "${2:-}" ]]; then
    cpu=$(awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0)
  fi
  for task in /proc/"$1"/task/*; do
    name="$(cat "$task/comm" 2>/dev/null)" || continue
    [[ -z "${2:-}" || "$name" == "$2" ]] || continue
    [[ -n "${2:-}" ]] && cpu=$((cpu + $(awk '{print $14 + $15}' "$task/stat" 2>/dev/null || echo 0)))
    wakes+=" ${task##*/}:$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status" 2>/dev/null || echo 0)"
  done
  echo "$cpu$wakes"
}

# "CPU s/min wakeups/s" between two measure_usage snapshots `seconds`
# apart. A thread that ended meanwhile counts until its last snapshot was
# taken; one that began, from its start.
measure_rate() {  # before, after, seconds
  awk -v before="$1" -v after="$2" -v t="$measure_ticks" -v s="$3" 'BEGIN {
    nb = split(before, b, " "); na = split(after, a, " ")
    for (i = 2; i <= nb; ++i) { split(b[i], p, ":"); was[p[1]] = p[2] }
    for (i = 2; i <= na; ++i) { split(a[i], p, ":"); wake += p[2] - (p[1] in was ? was[p[1]] : 0) }
    printf "%.3f %.2f", (a[1] - b[1]) / t * 60 / s, wake / s }'
}

# The title of process $1's main window (found by its title), once shown.
measure_title() {
  local window
  for _ in $(seq 100); do
    for window in $(xdotool search --all --onlyvisible --pid "$1" 2>/dev/null); do
      local title
      title="$(xdotool getwindowname "$window" 2>/dev/null || true)"
      [[ "$title" =~ 상태|일시\ 정지|카메라\ 없음 ]] && { echo "$title"; return; }
    done
    sleep 0.1
  done
}

# min/median/max of the numbers on standard input, one a line.
measure_mmm() {
  sort -g | awk '{ v[++n] = $1 } END {
    if (n) printf "%.2f/%.2f/%.2f", v[1], v[int((n + 1) / 2)], v[n]; else printf "-" }'
}
