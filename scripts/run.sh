#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the program alone (no tests or
# benchmarks), and starts it. Arguments are passed on to sitback.
#
# Only installing packages needs root. Run as root, the build runs as the
# owner of this checkout, so build/ stays writable for them; run through
# sudo, the program runs as the user who called sudo, never as root when a
# normal user can run it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/install-deps.sh"

builder=()
runner=()
if [[ $(id -u) -eq 0 ]]; then
  owner="$(stat -c %U "$here/..")"
  [[ "$owner" != root ]] && builder=(runuser -u "$owner" --)
  if [[ -n "${SUDO_USER:-}" && "$SUDO_USER" != root ]]; then
    runner=(runuser -u "$SUDO_USER" --)
  fi
fi
"${builder[@]}" bash "$here/build.sh" sitback
exec "${runner[@]}" "$here/../build/sitback" "$@"
