#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures and builds sitback into build/ (release, any x86-64).
#   usage: build.sh [TARGET...]    everything when no target is named
# JOBS sets how many compilers run at once (default: one a core).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -e build && ! -w build ]]; then
  echo "build.sh: build/ belongs to $(stat -c %U build) and $(id -un) cannot write it;" \
    "remove it (as its owner or root: rm -rf build) and run again" >&2
  exit 1
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build --parallel "${JOBS:-$(nproc)}" "${targets[@]}"
