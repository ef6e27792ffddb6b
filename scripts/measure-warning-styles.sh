#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What each warning style costs, on the sample picture of someone too
# close, under Xvfb with openbox and a compositor (xcompmgr, for the
# dimming): how soon the warning is on screen after the tick that decides
# it (from the "raised" log line to the style's first paint, or to the
# notice sent; over the showings of SECONDS seconds with its countdown),
# and the program's CPU while the warning stays up (--warning-ends back),
# beside the same run that never warns (--warn-after 3600).
#   usage: measure-warning-styles.sh [path/to/sitback] [SECONDS]
set -u
bin="$(realpath "${1:-build/sitback}")"
seconds="${2:-20}"
out="$(mktemp -d)"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../tests/support/checks.sh"
source "$here/../tests/support/x-display.sh"
bash "$here/make-samples.sh" "$out/samples" >/dev/null
near="filesrc location=$out/samples/near.png ! pngdec ! imagefreeze"
ticks=$(getconf CLK_TCK)
others=()
cleanup() {
  for pid in "${others[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  stop_display
  rm -rf "$out"
}
trap cleanup EXIT
start_display 1280x800 || exit 1
if command -v xcompmgr >/dev/null; then
  xcompmgr >/dev/null 2>&1 &
  others+=($!)
fi

run() {  # log, seconds, arguments...; leaves the CPU seconds in $cpu
  local log="$1" length="$2" pid first last; shift 2
  env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME HOME="$out/home" \
    QT_LOGGING_RULES="sitback.warning.debug=true" \
    QT_MESSAGE_PATTERN="%{time process} %{category}: %{message}" \
    "$bin" --source "$near" "$@" >/dev/null 2>"$out/$log.log" &
  pid=$!
  sleep 5  # started, and the warning up
  first=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$length"
  last=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  cpu=$(awk -v a="$first" -v b="$last" -v t="$ticks" -v s="$length" \
    'BEGIN {printf "%.2f", (b - a) / t / s * 100}')
  kill "$pid"; wait "$pid" 2>/dev/null
}
latency() {  # log, the line that says it is seen: "min/median/max ms (n)"
  awk -v seen="$2" '
    / sitback.warning: raised$/ {t = $1; next}
    t != "" && index($0, seen) {printf "%.0f\n", ($1 - t) * 1000; t = ""}' "$out/$1.log" |
    sort -n | awk '{d[NR] = $1} END {
      if (NR == 0) {print "none"; exit}
      printf "%d/%d/%d ms (%d)", d[1], d[int((NR + 1) / 2)], d[NR], NR}'
}

run none "$seconds" --warn-after 3600
echo "no warning shown: CPU ${cpu} % of a core"
for style in full dim border notice; do
  case "$style" in
    full) seen="sitback.warning: painted" ;;
    notice) seen="notice sent" ;;
    *) seen="$style painted" ;;
  esac
  run "$style-countdown" 13 --warning-style "$style"
  shown="$(latency "$style-countdown" "$seen")"
  run "$style" "$seconds" --warning-style "$style" --warning-ends back
  echo "$style: raised to seen ${shown}; CPU while shown ${cpu} % of a core"
done
