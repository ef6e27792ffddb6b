#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The face judge in the real program, as a person sees it under Xvfb and
# openbox, on stills composed from the test portraits: `--calibrate` on a
# person at the good distance (no display needed), then the person at other
# distances in the title, the warning only when too close, never for an
# empty room; a failed calibration keeps the stored one; without its module
# the program says which package to install and watches with the skin judge.
# Every run watches the same file, whose picture is replaced between runs:
# a --source is calibrated by its description, which stays the same.
#   usage: face-judge-e2e.sh path/to/sitback path/to/compose_stills [output folder]
set -euo pipefail

bin="$(realpath "$1")"
composer="$(realpath "$2")"
out="$(realpath -m "${3:-$(dirname "$bin")/e2e-face}")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../support/checks.sh"
source "$here/../support/x-display.sh"
rm -rf "$out"
mkdir -p "$out/home" "$out/config"

"$composer" "$out/stills" 1 0.65 1.25 1.5 >/dev/null
still="$out/still.png"
source_text="filesrc location=$still"
settings="$out/config/sitback/sitback.conf"
show() { cp "$out/stills/$1.png" "$still"; }

run_id="sitback-face-e2e-$$"
app_unset=(-u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME
  -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY)
app_set=(HOME="$out/home" XDG_CONFIG_HOME="$out/config" SITBACK_E2E_RUN="$run_id"
  QT_LOGGING_RULES="sitback.face.debug=true;sitback.warning.debug=true"
  QT_MESSAGE_PATTERN="%{time process} %{category}: %{message}")

# --- Calibrating, without a display ------------------------------------------

show face-1
code=0
env "${app_unset[@]}" -u DISPLAY "${app_set[@]}" "$bin" --calibrate --judge face --source "$source_text" \
  >"$out/calibrate.out" 2>"$out/calibrate.err" || code=$?
check "--calibrate: exit code 0 (was $code)" test "$code" -eq 0
check "--calibrate: one line '$(cat "$out/calibrate.out")'" \
  grep -qxE 'calibrated: face size [0-9]+\.[0-9] px head, [0-9]+\.[0-9] px across, [0-9]+\.[0-9] px eyes to mouth at 640x480' "$out/calibrate.out"
check "--calibrate: only that line on standard output" test "$(wc -l <"$out/calibrate.out")" -eq 1
check "--calibrate: its progress on standard error" \
  grep -qx 'sitback: calibrating: 10 of 20 detections' "$out/calibrate.err"
check "--calibrate: stored for the source and picture size" grep -q '^1\\size=640x480$' "$settings"
cp "$settings" "$out/calibrated.conf"

# Nobody there: it says why, exit code 1, and the stored calibration stays.
show empty
code=0
env "${app_unset[@]}" -u DISPLAY "${app_set[@]}" "$bin" --calibrate --source "$source_text" \
  >"$out/calibrate-empty.out" 2>"$out/calibrate-empty.err" || code=$?
check "--calibrate, nobody there: exit code 1 (was $code)" test "$code" -eq 1
check "--calibrate, nobody there: says why" grep -q 'not calibrated: no face was seen' \
  "$out/calibrate-empty.err"
check "--calibrate, nobody there: nothing on standard output" test ! -s "$out/calibrate-empty.out"
check "--calibrate, nobody there: the stored calibration is kept" \
  cmp -s "$settings" "$out/calibrated.conf"

code=0; "$bin" --judge eyes >/dev/null 2>"$out/usage.err" || code=$?
check "--judge eyes: exit code 2 (was $code)" test "$code" -eq 2

# --- Watching -------------------------------------------------------------------

app=""
trap stop_all EXIT
start_app() {  # log name, arguments...
  local log="$1"; shift
  env "${app_unset[@]}" "${app_set[@]}" "$bin" "$@" >"$out/$log.out" 2>"$out/$log.log" &
  app=$!
}
end_app() {  # main window id, what
  wmctrl -i -c "$1"
  check_exit "$app" "$2: closing the window ends it" 100
  app=""
}
wait_title() {  # window id, extended pattern, tenths of a second; the title when it matched
  local title=""
  for _ in $(seq "$3"); do
    title="$(xdotool getwindowname "$1" 2>/dev/null || true)"
    [[ "$title" =~ $2 ]] && { echo "$title"; return 0; }
    sleep 0.1
  done
  echo "$title"
  return 1
}
# The top left of the main window with its title bar: the title, the
# preview and what is drawn under it.
snapshot() {  # window id, file
  local x y
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y)=')"
  x=$((X > 4 ? X - 4 : 0)); y=$((Y > 40 ? Y - 40 : 0))
  import -window root -crop "870x310+$x+$y" +repage "$2"
}
title_matches() { [[ "$(xdotool getwindowname "$1" 2>/dev/null)" =~ $2 ]]; }
detections() { grep -c 'sitback.face: detection at' "$1" || true; }
warnings() { grep -c 'sitback.warning: shown' "$1" || true; }

if start_display 1280x800; then
  # picture | expected status | warned
  for row in "face-0.65|너무멉니다.|no" "face-1|적당합니다.|no" "face-1.25|가깝습니다.|yes" \
    "face-1.5|가깝습니다.|yes" "empty|얼굴 없음|no"; do
    IFS='|' read -r picture status warned <<<"$row"
    show "$picture"
    log="watch-$picture"
    start_app "$log" --judge face --source "$source_text"
    main="$(wait_window '상태' 300)"
    if [[ -z "$main" ]]; then
      fail "$picture: the main window never showed a judgement"
      stop_all; start_display 1280x800 || break
      continue
    fi
    pattern='^[0-9]+ % // 상태 : '"$status"'$'
    [[ "$picture" == empty ]] && pattern='^- // 상태 : 얼굴 없음$'
    if title="$(wait_title "$main" "$pattern" 600)"; then pass "$picture: title '$title'"
    else fail "$picture: title '$title', not $status"; fi
    if [[ "$warned" == yes ]]; then
      check "$picture: the warning is up" test -n "$(wait_window '^sitback 경고$' 100)"
    else
      # Judged again and again (three detections more), never too close.
      # The worker paces itself by its own CPU time: a slow build (the
      # sanitizers') detects far less often, so the bound is generous.
      seen="$(detections "$out/$log.log")"
      for _ in $(seq 1200); do
        [[ "$(detections "$out/$log.log")" -ge $((seen + 3)) ]] && break
        sleep 0.1
      done
      check "$picture: judged again and again" test "$(detections "$out/$log.log")" -ge $((seen + 3))
      check "$picture: no warning ever" test "$(warnings "$out/$log.log")" -eq 0
      check "$picture: the title stays '$status'" title_matches "$main" "$pattern"
    fi
    snapshot "$main" "$out/$picture.png"
    end_app "$main" "$picture"
  done

  # Without its module beside it (nor installed), the program says which
  # package to install, and watches with the skin judge.
  if compgen -G '/usr/lib/*/sitback/sitback-face.so' >/dev/null; then
    echo "skipped: the face module is installed on this machine"
  else
    mkdir -p "$out/bare"
    cp "$bin" "$out/bare/sitback"
    show face-1
    bin="$out/bare/sitback" start_app "bare" --judge face --source "$source_text"
    box="$(wait_window '^sitback$' 300)"
    check "no module: a message box" test -n "$box"
    check "no module: standard error names the package" grep -q 'apt install sitback-face' \
      "$out/bare.log"
    main="$(wait_window '상태' 300)"
    if [[ -n "$main" ]] && title="$(wait_title "$main" '^[0-9]+ // 상태 : ' 300)"; then
      pass "no module: the skin judge watches ('$title')"
    else
      fail "no module: no skin judgement in the title"
    fi
    import -window root "$out/no-module.png"
    [[ -n "$box" ]] && { xdotool windowactivate --sync "$box" key Escape 2>/dev/null || true; }
    [[ -n "$main" ]] && end_app "$main" "no module" || { kill "$app"; wait "$app" || true; app=""; }
  fi

  # A module cut short beside the program (an interrupted upgrade): a
  # message, the skin judge, never a signal. Then one that ends its process
  # while it loads (a damage the file check cannot see): the program is not
  # taken with it, judges by skin colour and says why.
  mkdir -p "$out/cut" "$out/dying"
  cp "$bin" "$out/cut/sitback"
  head -c 100000 "$(dirname "$bin")/sitback-face.so" >"$out/cut/sitback-face.so"
  cp "$bin" "$out/dying/sitback"
  cp "$(dirname "$bin")/tests/face/dying/sitback-face.so" "$out/dying/sitback-face.so"
  printf '[General]\njudge=face\n' >"$settings"
  show face-1
  ulimit -c 0
  bin="$out/cut/sitback" start_app "cut-module" --source "$source_text"
  box="$(wait_window '^sitback$' 300)"
  check "module cut short: a message box" test -n "$box"
  check "module cut short: standard error says so" grep -q 'cut short' "$out/cut-module.log"
  main="$(wait_window '상태' 300)"
  if [[ -n "$main" ]] && title="$(wait_title "$main" '^[0-9]+ // 상태 : ' 300)"; then
    pass "module cut short: the skin judge watches ('$title')"
  else
    fail "module cut short: no skin judgement in the title"
  fi
  [[ -n "$box" ]] && { xdotool windowactivate --sync "$box" key Escape 2>/dev/null || true; }
  [[ -n "$main" ]] && end_app "$main" "module cut short" || { kill "$app"; wait "$app" || true; app=""; }

  # The module is loaded first in a process of its own: that one ends, the
  # program goes on with the skin judge and says why, at every start.
  for start in 1 2; do
    bin="$out/dying/sitback" start_app "dying-module-$start" --source "$source_text"
    box="$(wait_window '^sitback$' 300)"
    check "module that ends its process ($start): a message box" test -n "$box"
    check "module that ends its process ($start): standard error says why" \
      grep -q 'its test load ended with code 77' "$out/dying-module-$start.log"
    main="$(wait_window '상태' 300)"
    if [[ -n "$main" ]] && title="$(wait_title "$main" '^[0-9]+ // 상태 : ' 300)"; then
      pass "module that ends its process ($start): the skin judge watches ('$title')"
    else
      fail "module that ends its process ($start): no skin judgement in the title"
    fi
    import -window root "$out/dying-module-$start.png"
    [[ -n "$box" ]] && { xdotool windowactivate --sync "$box" key Escape 2>/dev/null || true; }
    [[ -n "$main" ]] && end_app "$main" "module that ends its process ($start)" ||
      { kill "$app"; wait "$app" || true; app=""; }
  done
  check "the face judge stays the stored choice" grep -q '^judge=face$' "$settings"
  stop_all
fi

left_pids="$(grep -lsz "^SITBACK_E2E_RUN=$run_id\$" /proc/[0-9]*/environ 2>/dev/null \
  | cut -d/ -f3 || true)"
check "no process of the program left running" test -z "$left_pids"
echo "screenshots and logs in $out"
exit $((failures > 0))
