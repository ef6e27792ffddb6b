#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The history in the real program, under Xvfb and openbox: a clip that is
# fine for a minute and then too close. The minutes are written while the
# program runs (read meanwhile by a second process, without a display);
# once the window is closed `--history` shows both minutes and
# `--history --csv` has them in seconds; `--forget-history` deletes them.
# Every wait is for a condition: a title, seconds in the database, the end.
#   usage: history-e2e.sh path/to/sitback [output folder] [seconds of each picture, default 60]
set -euo pipefail

bin="$(realpath "$1")"
out="$(realpath -m "${2:-$(dirname "$bin")/e2e-history}")"
seconds="${3:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../support/checks.sh"
source "$here/../support/x-display.sh"
rm -rf "$out"
mkdir -p "$out/home"
bash "$here/../../scripts/make-samples.sh" "$out/samples" >/dev/null

# Ten pictures a second, as the program samples: `seconds` of the fine
# picture, then the near one until the program ends.
picture() { echo "filesrc location=$out/samples/$1.png ! pngdec ! imagefreeze $2 ! video/x-raw,framerate=10/1"; }
clip="$(picture fine "num-buffers=$((seconds * 10))") ! c. $(picture near "") ! c. concat name=c"

app_unset=(-u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME -u XDG_DATA_HOME
  -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY)
app_set=(HOME="$out/home" XDG_CONFIG_HOME="$out/config" XDG_STATE_HOME="$out/state"
  QT_LOGGING_RULES="sitback.history.debug=true" QT_MESSAGE_PATTERN="%{time process} %{category}: %{message}")
database="$out/state/sitback/history.sqlite3"
history() { env "${app_unset[@]}" -u DISPLAY "${app_set[@]}" "$bin" --history "$@"; }
# The seconds in COLUMN of --history --csv, all its days together (the
# history starts empty, and a run may cross midnight).
all_seconds() {
  history --csv 2>/dev/null | awk -F, -v column="$1" '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == column) c = i; next }
    { n += $c }
    END { print n + 0 }'
}

# --- Before: no history, and no display needed -------------------------------

code=0
history >"$out/before.out" 2>"$out/before.err" || code=$?
check "--history without a history: exit code 0 (was $code)" test "$code" -eq 0
check "--history without a history: says so" grep -q '^No history yet' "$out/before.out"
check "--history made no file" test ! -e "$database"

# --- The clip --------------------------------------------------------------

app=""
trap stop_all EXIT
start_display 1280x800 || exit 1

first_day="$(date +%F)"
env "${app_unset[@]}" "${app_set[@]}" "$bin" --source "$clip" >"$out/run.out" 2>"$out/run.log" &
app=$!
title() { xdotool getwindowname "$1" 2>/dev/null || true; }
wait_title() {  # window, text, tenths of a second
  for _ in $(seq "$3"); do [[ "$(title "$1")" == *"$2"* ]] && return 0; sleep 0.1; done
  return 1
}
main="$(wait_window ' // 상태 : ' 300)"
check "the main window is up" test -n "$main"
check "fine first" wait_title "$main" '적당합니다.' 100
check "then too close" wait_title "$main" '가깝습니다.' $(((seconds + 60) * 10))
import -window root "$out/too-close.png" 2>/dev/null || true

# Minutes are written as they end: while it runs, the database (read by
# this second process) fills up with the fine minute and the close one.
wait_seconds() {  # column, at least; up to three minutes
  for _ in $(seq 180); do
    (($(all_seconds "$1") >= $2)) && return 0
    sleep 1
  done
  return 1
}
check "while it runs: the fine minute written" wait_seconds fine_s $((seconds - 10))
check "while it runs: a minute too close written" wait_seconds too_close_s $((seconds - 10))

wmctrl -i -c "$main"
check_exit "$app" "closing the main window ends it" 100
app=""
stop_display

# --- After: --history and --history --csv ----------------------------------

code=0
history >"$out/history.out" 2>"$out/history.err" || code=$?
check "--history: exit code 0 (was $code)" test "$code" -eq 0
check "--history: nothing on standard error" test ! -s "$out/history.err"
today_line="$(grep "^Today, $(date +%F): " "$out/history.out" || true)"
echo "$today_line"
check "--history: today's line" test -n "$today_line"
seconds_of() {  # "fine" or "too close": its time in today's line, in seconds
  local t h m s
  t="$(sed -n "s/.*$1 \([0-9]*\):\([0-9][0-9]\):\([0-9][0-9]\).*/\1 \2 \3/p" <<<"$today_line")"
  [[ -n "$t" ]] || { echo -1; return; }
  read -r h m s <<<"$t"
  echo $((10#$h * 3600 + 10#$m * 60 + 10#$s))
}
# Each phase runs about a minute; a busy machine may judge a few ticks less.
# A run across midnight splits them between two days: today's line then
# has only part of them (the totals are checked in the CSV below).
if [[ "$(date +%F)" == "$first_day" ]]; then
  check "--history: a minute fine" test "$(seconds_of fine)" -ge $((seconds - 10))
  check "--history: a minute too close" test "$(seconds_of 'too close')" -ge $((seconds - 10))
  check "--history: warnings shown" grep -Eq "; [1-9][0-9]* warnings$" <<<"$today_line"
else
  echo "note: midnight passed during the run; today's line holds part of the minutes"
fi
fine="$(all_seconds fine_s)" close="$(all_seconds too_close_s)"
echo "csv: fine $fine s, too close $close s"
check "--history --csv: the fine minute ($fine s)" test "$fine" -ge $((seconds - 10)) -a "$fine" -le $((seconds + 10))
check "--history --csv: the close minute ($close s)" test "$close" -ge $((seconds - 10))
check "--history --csv: no time without video" test "$(all_seconds no_camera_s)" -le 1
check "the history is its owner's alone" test "$(stat -c %a "$database")" = 600 -a \
  "$(stat -c %a "$(dirname "$database")")" = 700
check "no problem with the history told" bash -c "! grep -q '^sitback: the history' '$out/run.log'"
bytes=$(($(stat -c %s "$database") + $(stat -c %s "$database-wal" 2>/dev/null || echo 0)))
echo "database: $bytes bytes"

# --- Deleting it ------------------------------------------------------------

code=0
env "${app_unset[@]}" -u DISPLAY "${app_set[@]}" "$bin" --forget-history >"$out/forget.out" 2>&1 || code=$?
check "--forget-history: exit code 0 (was $code)" test "$code" -eq 0
check "--forget-history: says so" grep -q 'was deleted' "$out/forget.out"
check "--history --csv after: the header only" test "$(history --csv | wc -l)" -eq 1

exit $((failures > 0))
