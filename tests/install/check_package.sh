#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian packages from the build with debian/rules in a temporary
# folder (the build already done, only its binary steps: install, strip,
# dependencies, control) and checks their control fields, their contents
# and lintian's verdict: sitback, and sitback-face, the face judge's module.
#   usage: check_package.sh BUILD_DIR SOURCE_DIR PROJECT_VERSION
#   (the packages' version is PROJECT_VERSION and +debRELEASE on Debian)
set -euo pipefail
build="$(realpath "$1")" src="$(realpath "$2")" project_version="$3"
# lintian cannot take a folder whose name is not ASCII (it decodes it
# twice): its work and ours in a folder named with known characters.
base="${TMPDIR:-/tmp}"
(LC_ALL=C; [[ "$base" =~ ^[A-Za-z0-9\ ._/-]+$ ]]) || base=/tmp
out="$(mktemp -d "$base/sitback-package.XXXXXX")"
trap 'rm -rf "$out"' EXIT
export TMPDIR="$out"
source "$(dirname "$0")/../support/checks.sh"

# The version names the Debian release it was built on (testing by its
# name), so that one built on a newer release replaces it after an upgrade.
release=
if [[ -r /etc/os-release ]] && (. /etc/os-release && [[ "$ID" == debian ]]); then
  release="+deb$(. /etc/os-release && echo "${VERSION_ID:-$VERSION_CODENAME}")"
fi
version="$project_version$release"

mkdir -p "$out/source/debian/source"
for f in control rules changelog copyright source/format; do
  cp "$src/debian/$f" "$out/source/debian/$f"
done
# The build is done: dh goes on from its binary steps.
printf '%s\n' sitback sitback-face >"$out/source/debian/debhelper-build-stamp"
(cd "$out/source" && ./debian/rules binary BUILDDIR="$build") >"$out/rules.log" 2>&1 \
  || { cat "$out/rules.log" >&2; exit 1; }
[[ "$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)" == "$project_version" ]] \
  && pass "debian/changelog is at $project_version" \
  || fail "debian/changelog is at $(dpkg-parsechangelog -l "$src/debian/changelog" -S Version), the project at $project_version"
arch="$(dpkg --print-architecture)"
deb="$out/sitback_${version}_${arch}.deb"
[[ -f "$deb" ]] || { echo "FAIL: no $deb" >&2; ls "$out" >&2; exit 1; }
pass "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == sitback ]] && pass "Package" || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] && pass "Version $version" || fail "Version: $(field Version)"
[[ "$(field Architecture)" == "$arch" ]] && pass "Architecture" || fail "Architecture: $(field Architecture)"

# The package of this machine that holds the library FILE loads by SONAME
# (its names change between releases: libqt6core6t64, libdlib19.2, ...).
package_of() {  # soname, file
  local path candidate
  path="$(ldd "$2" | awk -v soname="$1" '$1 == soname { print $3 }')"
  [[ -n "$path" ]] || { echo "none-loads-$1"; return; }
  for candidate in "$path" "$(realpath "$path")" "/usr${path#/usr}" "${path#/usr}"; do
    if dpkg-query -S "$candidate" >/dev/null 2>&1; then
      dpkg-query -S "$candidate" | head -n1 | cut -d: -f1
      return
    fi
  done
  echo "no-package-holds-$path"
}

# Depends: what the program loads at run time, and the packages of the
# libraries it links against, as dpkg-shlibdeps finds them.
depends="$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')"
libraries=()
for soname in libQt6Widgets.so.6 libQt6Core.so.6 libgstreamer-1.0.so.0 libgstvideo-1.0.so.0 libc.so.6; do
  libraries+=("$(package_of "$soname" "$build/sitback")")
done
for p in qt6-qpa-plugins gstreamer1.0-plugins-base gstreamer1.0-plugins-good "${libraries[@]}"; do
  grep -qx "$p" <<<"$depends" && pass "Depends: $p" || fail "Depends lacks $p: $(field Depends)"
done
recommends="$(field Recommends | tr -d ' ' | tr ',' '\n')"
for p in fonts-nanum gstreamer1.0-pipewire; do
  grep -qx "$p" <<<"$recommends" && pass "Recommends: $p" \
    || fail "Recommends lacks $p: $(field Recommends)"
done
# Qt's Wayland plugin, for the warning as a layer surface, where the
# program was built with LayerShellQt.
if objdump -p "$build/sitback" | grep -q 'NEEDED.*liblayershellqtinterface'; then
  grep -qx qt6-wayland <<<"$recommends" && pass "Recommends: qt6-wayland (built with LayerShellQt)" \
    || fail "Recommends lacks qt6-wayland: $(field Recommends)"
else
  grep -qx qt6-wayland <<<"$recommends" && fail "Recommends qt6-wayland without LayerShellQt" \
    || pass "no qt6-wayland without LayerShellQt"
fi
[[ "$(field Suggests)" == sitback-face ]] && pass "Suggests: sitback-face" \
  || fail "Suggests: $(field Suggests)"
# sitback alone stays what it was: no dlib, no module.
grep -q dlib <<<"$depends" && fail "sitback depends on dlib" || pass "sitback needs no dlib"

contents="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
for f in ./usr/bin/sitback ./usr/share/applications/io.github.sitback.desktop \
  ./usr/share/man/man1/sitback.1.gz ./usr/share/doc/sitback/copyright; do
  grep -qx -- "$f" <<<"$contents" && pass "contains $f" || fail "lacks $f"
done
grep -q '^\./etc/' <<<"$contents" && fail "installs into /etc" || pass "nothing in /etc"
grep -q 'sitback-face' <<<"$contents" && fail "sitback holds the face module" \
  || pass "sitback holds no face module"

# The face judge's package.
face="$out/sitback-face_${version}_${arch}.deb"
if [[ -f "$face" ]]; then
  pass "built $(basename "$face")"
  face_field() { dpkg-deb -f "$face" "$1"; }
  [[ "$(face_field Package)" == sitback-face ]] && pass "sitback-face: Package" \
    || fail "sitback-face: Package: $(face_field Package)"
  [[ "$(face_field Version)" == "$version" ]] && pass "sitback-face: Version $version" \
    || fail "sitback-face: Version: $(face_field Version)"
  face_depends="$(face_field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')"
  dlib_soname="$(objdump -p "$build/sitback-face.so" | awk '$1 == "NEEDED" && $2 ~ /^libdlib/ { print $2 }')"
  for p in "$(package_of "$dlib_soname" "$build/sitback-face.so")" libdlib-data sitback; do
    grep -qx "$p" <<<"$face_depends" && pass "sitback-face Depends: $p" \
      || fail "sitback-face Depends lacks $p: $(face_field Depends)"
  done
  grep -qx "sitback(=$version)" <<<"$(face_field Depends | tr -d ' ' | tr ',' '\n')" \
    && pass "sitback-face needs sitback $version itself" \
    || fail "sitback-face Depends: $(face_field Depends)"
  face_contents="$(dpkg-deb -c "$face" | awk '{print $NF}')"
  for f in "./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/sitback/sitback-face.so" \
    "./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/sitback/sitback-face-avx2.so" \
    ./usr/share/doc/sitback-face/copyright ./usr/share/doc/sitback-face/changelog.gz; do
    grep -qx -- "$f" <<<"$face_contents" && pass "sitback-face contains $f" \
      || fail "sitback-face lacks $f"
  done
  [[ "$(grep -vc '/$' <<<"$face_contents")" == 4 ]] && pass "sitback-face holds nothing else" \
    || fail "sitback-face also holds: $face_contents"
else
  fail "no $face"
fi

for package in "$deb" "$face"; do
  [[ -f "$package" ]] || continue
  if lintian --fail-on error,warning "$package" >"$out/lintian.log" 2>&1; then
    pass "lintian $(basename "$package"): no error or warning"
  else
    fail "lintian $(basename "$package"):"; grep -v 'running with root privileges' "$out/lintian.log" >&2
  fi
done

exit $((failures > 0))
