#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages into build-package/ (build/ is left alone):
# the program with Debian's hardening flags, its install files, CPack's DEB
# generator, then lintian, which must report no error or warning.
#   usage: package.sh        the packages are build-package/sitback_VERSION_ARCH.deb
#                            and build-package/sitback-face_VERSION_ARCH.deb (the
#                            face judge's module, which sitback suggests)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/install-deps.sh"
cd "$here/.."

# Debian's compiler and linker flags (stack protector, fortify, relro,
# bindnow, PIE), as a Debian build would use.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr -DSITBACK_BUILD_TESTS=OFF >/dev/null
nice cmake --build build-package --parallel "${JOBS:-$(nproc)}"
rm -f build-package/sitback_*.deb build-package/sitback-face_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb="$(ls build-package/sitback_*.deb)"
face="$(ls build-package/sitback-face_*.deb)"

# lintian must report no error or warning; its notes are shown as well.
status=0
lintian --fail-on error,warning --display-info "$deb" "$face" >build-package/lintian.log 2>&1 \
  || status=$?
echo "lintian:"
grep -v 'running with root privileges' build-package/lintian.log || true
if ((status)); then
  echo "package.sh: lintian found errors or warnings in $deb or $face" >&2
  exit 1
fi
echo "packages: $deb $face"
echo "install them with: apt install ./$deb ./$face  (sitback alone runs without the face judge)"
