# Sourced by the test scripts: each check says one line, "ok: ..." or
# "FAIL: ...", and failures counts the failed ones. A script ends with
#   exit $((failures > 0))
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() {  # description, then a command that must succeed
  local what="$1"; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
