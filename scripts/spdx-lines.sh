#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Gives every tracked source file its licence line,
# "// SPDX-License-Identifier: GPL-3.0-or-later" in C++, "#" in scripts and
# CMake files, '.\"' in the manual page: right under the comment the file
# opens with (what it holds), or under its first line when that is no
# comment (a header's #pragma once, a script's #! line, a command). Files
# that have the line already are left alone.
#   usage: spdx-lines.sh           add the line where it is missing
#          spdx-lines.sh --check   only name the files without it (exit 1)
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
[[ "${1:-}" == "--check" ]] && check=true
licence="SPDX-License-Identifier: GPL-3.0-or-later"

mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.sh' '*.cmake' '*CMakeLists.txt' \
  '*.supp' '.ci/run' 'data/*.1.in')
missing=()
for f in "${files[@]}"; do
  [[ -f "$f" ]] || continue
  grep -q "SPDX-License-Identifier:" "$f" && continue
  missing+=("$f")
  "$check" && continue
  case "$f" in
    *.cpp | *.h) mark="//" ;;
    *.1.in) mark='.\"' ;;
    *) mark="#" ;;
  esac
  line="$mark $licence"
  # Under the opening comment's last line, else under the first line.
  after="$(awk -v mark="$mark" '
    function commented(text) { return index(text, mark) == 1 && substr(text, 1, 2) != "#!" }
    NR == 1 { comment = commented($0) }
    NR > 1 && !(comment && commented($0)) { print NR - 1; done = 1; exit }
    END { if (!done) print NR }' "$f")"
  { head -n "$after" "$f"; printf '%s\n' "$line"; tail -n +"$((after + 1))" "$f"; } >"$f.spdx"
  chmod --reference="$f" "$f.spdx"
  mv "$f.spdx" "$f"
done
if "$check"; then
  if ((${#missing[@]})); then
    echo "spdx-lines: no licence line (run scripts/spdx-lines.sh): ${missing[*]}" >&2
    exit 1
  fi
  echo "spdx-lines: ${#files[@]} files carry their licence line"
else
  echo "spdx-lines: added the licence line to ${#missing[@]} files"
fi
