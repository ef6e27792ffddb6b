#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary DESTDIR, as the packages would, and
# checks what lands there: the files, desktop-file-validate, appstreamcli, the
# manual page (renders without warnings, names every option of --help) and
# that versions agree.
#   usage: check_install_tree.sh BUILD_DIR APP_ID VERSION
set -euo pipefail
build="$1" id="$2" version="$3"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
source "$(dirname "$0")/../support/checks.sh"

DESTDIR="$root" cmake --install "$build" --prefix /usr >"$root.log" 2>&1 \
  || { cat "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
usr="$root/usr"

multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
expected=(
  bin/sitback
  # the face judge's module (for any x86-64 and for AVX2), with the doc
  # files of its own package
  "lib/$multiarch/sitback/sitback-face.so"
  "lib/$multiarch/sitback/sitback-face-avx2.so"
  share/doc/sitback-face/copyright
  share/doc/sitback-face/changelog.gz
  "share/applications/$id.desktop"
  "share/icons/hicolor/scalable/apps/$id.svg"
  "share/metainfo/$id.metainfo.xml"
  share/man/man1/sitback.1.gz
  share/doc/sitback/copyright
  share/doc/sitback/changelog.gz
)
for f in "${expected[@]}"; do
  [[ -f "$usr/$f" ]] && pass "$f" || fail "missing $f"
done
unexpected="$(cd "$root" && find . -type f | sed 's|^\./usr/||' | sort |
  comm -23 - <(printf '%s\n' "${expected[@]}" | sort))"
[[ -z "$unexpected" ]] && pass "nothing else installed" || fail "also installed: $unexpected"
[[ -x "$usr/bin/sitback" ]] && pass "program is executable" || fail "program not executable"

# The desktop entry and the metainfo, alone and together.
desktop="$usr/share/applications/$id.desktop"
out="$(desktop-file-validate "$desktop" 2>&1)" && [[ -z "$out" ]] \
  && pass "desktop-file-validate" || fail "desktop-file-validate: $out"
out="$(appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$id.metainfo.xml" 2>&1)" \
  && pass "appstreamcli validate --pedantic" || fail "appstreamcli validate: $out"
out="$(appstreamcli validate-tree --no-net "$root" 2>&1)" \
  && pass "appstreamcli validate-tree" || fail "appstreamcli validate-tree: $out"
# The licence: the same in the metainfo and both packages' copyright files.
grep -q '<project_license>GPL-3.0-or-later</project_license>' \
  "$usr/share/metainfo/$id.metainfo.xml" && pass "metainfo: project_license GPL-3.0-or-later" \
  || fail "metainfo lacks project_license GPL-3.0-or-later"
for package in sitback sitback-face; do
  grep -qx 'License: GPL-3.0-or-later' "$usr/share/doc/$package/copyright" \
    && ! grep -q 'all-rights-reserved' "$usr/share/doc/$package/copyright" \
    && pass "$package copyright: GPL-3.0-or-later" || fail "$package copyright is not GPL-3.0-or-later"
done
grep -qx "Icon=$id" "$desktop" && pass "entry names the icon $id" || fail "entry's Icon is not $id"
grep -qx "Exec=sitback" "$desktop" && pass "entry runs sitback" || fail "entry's Exec is not sitback"

# The icon renders at the sizes desktops use.
for size in 16 48 256; do
  rsvg-convert -w "$size" -h "$size" "$usr/share/icons/hicolor/scalable/apps/$id.svg" \
    -o "$root/icon-$size.png" 2>/dev/null && pass "icon renders at $size px" \
    || fail "icon does not render at $size px"
done

# The manual page: no warnings from man or groff, and every option that
# --help lists is described.
man_page="$usr/share/man/man1/sitback.1.gz"
# man's own check (lintian's), and groff with every warning on for a
# typesetter, which also knows fonts.
warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man_page" 2>&1 >/dev/null)"
warnings+="$(zcat "$man_page" | groff -man -Tps -Kutf8 -ww 2>&1 >/dev/null)"
[[ -z "$warnings" ]] && pass "man page renders without warnings" || fail "man warnings: $warnings"
text="$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$man_page" 2>/dev/null | col -b)"
help="$("$usr/bin/sitback" --help)"
options="$(grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' <<<"$help" | tr -d ' ,' | sort -u)"
[[ -n "$options" ]] || fail "no options found in --help"
for option in $options; do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$text" && pass "man page: $option" \
    || fail "man page does not describe $option"
done
grep -q "sitback $version" <<<"$text" && pass "man page version $version" \
  || fail "man page lacks version $version"

# Versions agree: program, metainfo's newest release, changelog.
[[ "$("$usr/bin/sitback" --version)" == "sitback $version" ]] && pass "sitback --version" \
  || fail "sitback --version says '$("$usr/bin/sitback" --version)'"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/$id.metainfo.xml" \
  && pass "metainfo release $version" || fail "metainfo has no release $version"
first="$(zcat "$usr/share/doc/sitback/changelog.gz" | head -n1)"
[[ "$first" == "sitback ($version) "* ]] && pass "changelog starts at $version" \
  || fail "changelog starts with '$first'"

exit $((failures > 0))
