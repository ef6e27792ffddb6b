#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What --shared costs: CPU seconds a minute, wakeups a second and peak
# memory of sitback taking the fake camera of a private PipeWire session,
# beside sitback on a live test source of the size, format and rate the
# camera node then runs at, and beside that source alone into a fakesink
# (its own cost, in the --source figure too); with what the PipeWire daemon
# and WirePlumber spent meanwhile (serving the node, generating its test
# pattern) shown apart. All three started together, counted from 5 s after
# both programs judged their first frame, each round's figures set against
# each other; a program whose title shows no judgement fails the script.
# Then how long it takes from the camera node's return to the first frame
# shown. The rules: scripts/measure-common.sh. Runs in a PipeWire session of
# its own (tests/support/pipewire-session.sh) under its own Xvfb.
#   usage: measure-shared-load.sh [path/to/sitback] [seconds, default 60]
#          [rounds, default 3] [returns, default 5]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ -z "${SITBACK_TEST_PIPEWIRE_SESSION:-}" ]]; then
  exec bash "$here/../tests/support/pipewire-session.sh" run bash "$0" "$@"
fi
bin="$(realpath "${1:-build/sitback}")"
seconds="${2:-60}"
rounds="${3:-3}"
returns="${4:-5}"
cd "$here/.."
work="$(mktemp -d)"
# shellcheck source=scripts/measure-common.sh
. scripts/measure-common.sh
trap measure_cleanup EXIT
measure_display
warm=5
wireplumber_pid="$(pgrep -u "$(id -u)" -x wireplumber -P "$(ps -o ppid= -p "$SITBACK_TEST_PIPEWIRE_PID" | tr -d ' ')" | head -n1)"

# sitback with settings and a lock of its own; the --shared one keeps the
# session's runtime folder, where PipeWire's socket is.
start_sitback() {  # name, arguments...: prints the pid
  local dir="$work/$1"; shift
  mkdir -p "$dir/config" "$dir/run"
  chmod 700 "$dir/run"
  local runtime="$dir/run"
  [[ "$1" == --shared ]] && runtime="$XDG_RUNTIME_DIR"
  XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$runtime" QT_LOGGING_RULES="sitback.capture.debug=true" \
    "$bin" "$@" >/dev/null 2>"$dir/log" &
  echo $!
}
judging() { [[ "$(measure_title "$1")" =~ ^[0-9]+\ //\ 상태 ]]; }

: >"$work/results"  # label|round|cpu|wakeups|rss
failed=""
caps=""
for round in $(seq "$rounds"); do
  pids=("$(start_sitback "shared-$round" --shared)")
  # The node's mode, as the first reader asked for it.
  for _ in $(seq 100); do grep -q 'delivers video' "$work/shared-$round/log" && break; sleep 0.1; done
  if [[ -z "$caps" ]]; then
    caps="$(pw-dump 2>/dev/null | python3 -c '
import json, sys
for o in json.load(sys.stdin):
    p = o.get("info", {}).get("props", {})
    if p.get("node.name") != "fake-camera": continue
    for f in o["info"].get("params", {}).get("Format", []):
        s, r = f.get("size", {}), f.get("framerate", {})
        fmt = {"RGB": "RGB", "UYVY": "UYVY", "YUY2": "YUY2"}.get(f.get("format"), "RGB")
        print("video/x-raw,format=%s,width=%d,height=%d,framerate=%d/%d" % (fmt, s["width"], s["height"], r["num"], r["denom"]))
        break
')"
    [[ -n "$caps" ]] || caps="video/x-raw,format=RGB,width=640,height=480,framerate=30/1"
    echo "the fake camera runs at: $caps"
  fi
  test_source="videotestsrc is-live=true ! $caps"
  pids+=("$(start_sitback "source-$round" --source "$test_source")")
  # shellcheck disable=SC2086
  gst-launch-1.0 -q $test_source ! fakesink sync=true >/dev/null 2>&1 &
  pids+=($!)
  labels=("--shared" "--source" "source alone")
  for i in 0 1; do
    judging "${pids[$i]}" || { echo "measure-shared-load.sh: ${labels[$i]} judged no frames" >&2; failed=1; }
  done
  sleep "$warm"
  declare -A before=()
  for i in 0 1 2; do before[$i]="$(measure_usage "${pids[$i]}")"; done
  pw0="$(measure_usage "$SITBACK_TEST_PIPEWIRE_PID")"; wp0="$(measure_usage "$wireplumber_pid")"
  sleep "$seconds"
  for i in 0 1 2; do
    read -r cpu wake <<<"$(measure_rate "${before[$i]}" "$(measure_usage "${pids[$i]}")" "$seconds")"
    rss=$(awk '/VmHWM/ { printf "%.1f", $2 / 1024 }' "/proc/${pids[$i]}/status")
    printf 'round %d %-13s %6.3f CPU s/min %6.2f wakeups/s %6.1f MiB\n' "$round" "${labels[$i]}" "$cpu" "$wake" "$rss"
    echo "${labels[$i]}|$round|$cpu|$wake|$rss" >>"$work/results"
  done
  for daemon in pipewire wireplumber; do
    if [[ "$daemon" == pipewire ]]; then pid="$SITBACK_TEST_PIPEWIRE_PID" first="$pw0"; else pid="$wireplumber_pid" first="$wp0"; fi
    read -r cpu wake <<<"$(measure_rate "$first" "$(measure_usage "$pid")" "$seconds")"
    printf 'round %d %-13s %6.3f CPU s/min %6.2f wakeups/s\n' "$round" "$daemon" "$cpu" "$wake"
    echo "$daemon|$round|$cpu|$wake|" >>"$work/results"
  done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  pids=()
done

echo
echo "== min/median/max of $rounds rounds"
for label in "--shared" "--source" "source alone" pipewire wireplumber; do
  printf '%-13s %s CPU s/min  %s wakeups/s\n' "$label" \
    "$(awk -F'|' -v l="$label" '$1 == l { print $3 }' "$work/results" | measure_mmm)" \
    "$(awk -F'|' -v l="$label" '$1 == l { print $4 }' "$work/results" | measure_mmm)"
done
# --shared against --source, round by round; and with the daemon's part.
printf '%-13s %s\n' "shared/source" "$(awk -F'|' '{ c[$1 "|" $2] = $3 }
  END { for (k in c) { split(k, p, "|"); if (p[1] == "--shared" && c["--source|" p[2]] > 0) print c[k] / c["--source|" p[2]] } }' "$work/results" | measure_mmm)"

# From the node's return to the first frame shown. A PipeWire camera that
# went away is looked for again after 3 s, then less and less often; the
# node comes back at a random point of that.
XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" QT_LOGGING_RULES="sitback.capture.debug=true" QT_MESSAGE_PATTERN="%{time boot} %{message}" \
  XDG_CONFIG_HOME="$work/returns" "$bin" --shared >/dev/null 2>"$work/app.log" &
pids=($!)
for _ in $(seq 100); do grep -q 'delivers video' "$work/app.log" && break; sleep 0.1; done
for round in $(seq "$returns"); do
  bash "$SITBACK_TEST_PIPEWIRE_SESSION" remove-camera
  lost=$(grep -c 'lost or failed' "$work/app.log" || true)
  for _ in $(seq 200); do (($(grep -c 'lost or failed' "$work/app.log" || true) > lost)) && break; sleep 0.1; done
  sleep "$((RANDOM % 6)).$((RANDOM % 10))$((RANDOM % 10))"
  shown=$(grep -c 'delivers video' "$work/app.log" || true)
  bash "$SITBACK_TEST_PIPEWIRE_SESSION" add-camera
  back=$(cut -d' ' -f1 /proc/uptime)
  for _ in $(seq 1500); do (($(grep -c 'delivers video' "$work/app.log" || true) > shown)) && break; sleep 0.05; done
  first=$(awk '/delivers video/ { t = $1 } END { print t }' "$work/app.log")
  retry=$(awk '/retrying/ { t = $1 } END { print t }' "$work/app.log")
  awk -v r="$round" -v a="$back" -v b="$first" -v c="$retry" 'BEGIN {
    printf "return %d: first frame %.2f s after the node came back (%.2f s after the retry began)\n",
      r, b - a, b - c }'
done
[[ -z "$failed" ]] || { echo "measure-shared-load.sh: some runs did not judge frames" >&2; exit 1; }
