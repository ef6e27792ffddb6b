#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How long a --source description of many chained elements keeps the window
# away, and how often it is parsed across reconnects.
#
#   scripts/measure-long-source.sh [PROGRAM] [ELEMENTS...]   (default: build/sitback 200 2000)
#
# For each count: the seconds from the start to the first visible window of
# the program, and, over the following reconnects of a source that ends
# after a few frames, the parses and the reconnects the trail shows
# (sitback.capture), and how many connects had to wait for a parse (where
# the trail says so). The reconnects come after a growing pause (3 s, 6 s,
# 12 s, ...), so three of them take about half a minute. A count whose
# program never showed its window or never got video fails the script
# instead of giving a figure. Runs on an Xvfb display of its own.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
program="${1:-$here/../build/sitback}"
shift || true
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(200 2000)
reconnects="${RECONNECTS:-3}"
limit="${LIMIT_SECONDS:-900}"

out="$(mktemp -d)"
trap 'stop_display; rm -rf "$out"' EXIT
fail() { echo "measure-long-source: $*" >&2; }
source "$here/../tests/support/x-display.sh"
start_display 1280x800

description() {  # elements
  local text="videotestsrc num-buffers=15 is-live=true"
  for _ in $(seq "$1"); do text+=" ! identity"; done
  echo "$text"
}

failed=""
for count in "${counts[@]}"; do
  log="$out/log-$count"
  export XDG_CONFIG_HOME="$out/config-$count" XDG_RUNTIME_DIR="$out/run-$count"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  start=$(date +%s.%N)
  QT_LOGGING_RULES="sitback.capture.debug=true" "$program" --source "$(description "$count")" \
    >"$log" 2>&1 &
  pid=$!
  shown=""
  while kill -0 "$pid" 2>/dev/null; do
    if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
      shown=$(date +%s.%N)
      break
    fi
    if (($(date +%s) - ${start%.*} > limit)); then break; fi
    sleep 0.1
  done
  if [[ -n "$shown" ]]; then
    window=$(echo "$shown - $start" | bc)
  else
    window="none within ${limit} s"
  fi
  # The reconnects: the source ends after 15 frames, each end a retry.
  until (($(grep -c "retrying" "$log" || true) >= reconnects)) || ! kill -0 "$pid" 2>/dev/null ||
    (($(date +%s) - ${start%.*} > limit)); do
    sleep 0.5
  done
  retries=$(grep -c "retrying" "$log" || true)
  parses=$(grep -c "parsing the source description" "$log" || true)
  waits=$(grep -c "the connect waits for its parse" "$log" || true)
  videos=$(grep -c "delivers video" "$log" || true)
  if [[ -z "$shown" ]] || ((videos == 0)); then
    fail "$count elements: window after $window s, video $videos times"
    failed=1
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  printf '%5d elements: window after %s s; %d parses by %d reconnects, %d connects waited for one; video %d times\n' \
    "$count" "$window" "$parses" "$retries" "$waits" "$videos"
done
[[ -z "$failed" ]]
