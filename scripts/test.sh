#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test through CTest.
# JOBS sets how many compilers and tests run at once (default: one a core).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/install-deps.sh"
bash "$here/build.sh"
cd "$here/../build"
ctest --output-on-failure --timeout 300 -j "${JOBS:-$(nproc)}"
