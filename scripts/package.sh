#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages into build-package/ (build/ is left alone), as
# Debian builds them: dpkg-buildpackage on a copy of the source (debian/,
# with Debian's hardening flags), then lintian, which must report no error
# or warning.
#   usage: package.sh        the packages are build-package/sitback_VERSION_ARCH.deb
#                            and build-package/sitback-face_VERSION_ARCH.deb (the
#                            face judge's module, which sitback suggests), their
#                            debug symbols beside them (*-dbgsym_*.deb)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/install-deps.sh"
cd "$here/.."
top="$PWD"

# The source as git sees it (tracked files and new ones not ignored), or,
# outside a git checkout, everything but the build folders.
out="$top/build-package"
rm -rf "$out"
mkdir -p "$out/source"
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$top" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do
      # a file deleted but not yet committed is listed too
      if [[ -e "$f" || -L "$f" ]]; then printf '%s\0' "$f"; fi
    done | tar -C "$top" --null --no-recursion -T - -cf - | tar -C "$out/source" -xf -
else
  tar -C "$top" --exclude='./build' --exclude='./build-*' -cf - . | tar -C "$out/source" -xf -
fi

(cd "$out/source" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}" \
  nice dpkg-buildpackage -us -uc -b) >"$out/dpkg-buildpackage.log" 2>&1 || {
  tail -n 15 "$out/dpkg-buildpackage.log" >&2
  echo "package.sh: dpkg-buildpackage failed; its log is $out/dpkg-buildpackage.log" >&2
  exit 1
}
deb="$(ls "$out"/sitback_*.deb)"
face="$(ls "$out"/sitback-face_*.deb)"
changes="$(ls "$out"/sitback_*.changes)"

# lintian must report no error or warning; its notes and pedantic tags are
# shown as well.
status=0
lintian --fail-on error,warning --display-info --pedantic "$changes" >"$out/lintian.log" 2>&1 \
  || status=$?
echo "lintian:"
grep -v 'running with root privileges' "$out/lintian.log" || true
deb="${deb#"$top"/}" face="${face#"$top"/}"
if ((status)); then
  echo "package.sh: lintian found errors or warnings in $changes" >&2
  exit 1
fi
echo "packages: $deb $face"
echo "install them with: apt install ./$deb ./$face  (sitback alone runs without the face judge)"
