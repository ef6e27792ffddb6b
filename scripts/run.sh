#!/usr/bin/env bash
# Installs what is missing, builds, and starts sitback. Arguments are passed on.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/install-deps.sh"
bash "$here/build.sh"
exec "$here/../build/sitback" "$@"
