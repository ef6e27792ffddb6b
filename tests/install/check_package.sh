#!/usr/bin/env bash
# Makes the Debian package from the build with CPack in a temporary folder
# and checks its control fields, its contents and lintian's verdict.
#   usage: check_package.sh BUILD_DIR VERSION
set -euo pipefail
build="$1" version="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
source "$(dirname "$0")/../support/checks.sh"

(cd "$build" && cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1 \
  || { cat "$out/cpack.log" >&2; exit 1; }
arch="$(dpkg --print-architecture)"
deb="$out/sitback_${version}_${arch}.deb"
[[ -f "$deb" ]] || { echo "FAIL: no $deb" >&2; ls "$out" >&2; exit 1; }
pass "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == sitback ]] && pass "Package" || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] && pass "Version $version" || fail "Version: $(field Version)"
[[ "$(field Architecture)" == "$arch" ]] && pass "Architecture" || fail "Architecture: $(field Architecture)"

# Depends: what the program loads at run time, and what dpkg-shlibdeps found
# it linked against.
depends="$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')"
for p in qt6-qpa-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
  libqt6widgets6 libqt6core6 libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 libc6; do
  grep -qx "$p" <<<"$depends" && pass "Depends: $p" || fail "Depends lacks $p: $(field Depends)"
done
recommends="$(field Recommends | tr -d ' ' | tr ',' '\n')"
for p in fonts-nanum gstreamer1.0-pipewire; do
  grep -qx "$p" <<<"$recommends" && pass "Recommends: $p" \
    || fail "Recommends lacks $p: $(field Recommends)"
done

contents="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
for f in ./usr/bin/sitback ./usr/share/applications/io.github.sitback.desktop \
  ./usr/share/man/man1/sitback.1.gz ./usr/share/doc/sitback/copyright; do
  grep -qx -- "$f" <<<"$contents" && pass "contains $f" || fail "lacks $f"
done
grep -q '^\./etc/' <<<"$contents" && fail "installs into /etc" || pass "nothing in /etc"

if lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1; then
  pass "lintian: no error or warning"
else
  fail "lintian:"; grep -v 'running with root privileges' "$out/lintian.log" >&2
fi

exit $((failures > 0))
