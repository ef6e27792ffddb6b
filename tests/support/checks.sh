# Sourced by the test scripts: each check says one line, "ok: ..." or
# "FAIL: ...", and failures counts the failed ones. A script ends with
#   exit $((failures > 0))
# SPDX-License-Identifier: GPL-3.0-or-later
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() {  # description, then a command that must succeed
  local what="$1"; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
check_exit() {  # pid of a child, what, tenths of a second to wait for it
  # It must end by itself, with exit code 0; killed when it does not.
  local pid="$1" what="$2" code=0
  for _ in $(seq "$3"); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$what: still running"
    kill "$pid"; wait "$pid" 2>/dev/null || true
  else
    wait "$pid" || code=$?
    check "$what with exit code 0 (was $code)" test "$code" -eq 0
  fi
}
