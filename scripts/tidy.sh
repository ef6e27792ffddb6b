#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs clang-tidy (the profile in .clang-tidy) over the program's own
# sources, using build/compile_commands.json; fails on any finding.
#   usage: tidy.sh [FILE...]    every source under src/ when none is named
# JOBS sets how many run at once (default: one a core).
set -euo pipefail
cd "$(dirname "$0")/.."
# The sources include what moc and uic make, so the build must be complete.
bash scripts/build.sh >/dev/null
if (($#)); then files=("$@"); else mapfile -t files < <(git ls-files 'src/*.cpp'); fi
status=0
run-clang-tidy -quiet -p build -j "${JOBS:-$(nproc)}" "${files[@]}" >build/tidy.log 2>&1 || status=$?
grep -E 'warning:|error:' -A3 build/tidy.log || true
if ((status == 0)); then
  echo "tidy: ${#files[@]} sources, no findings"
else
  echo "tidy: findings in build/tidy.log" >&2
fi
exit "$status"
