#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, from Debian's packages, everything sitback needs to build, run
# and test. Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format
  # Qt 6 Widgets (uic/moc live in the -dev-tools package, the xcb and
  # offscreen platform plugins in qt6-qpa-plugins)
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  # the Wayland platform plugin, for QT_QPA_PLATFORM=wayland
  qt6-wayland
  # GStreamer 1.22: core, app/video libraries, the elements we use
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  # a Korean font so the status texts render as text, not boxes, and Qt's
  # own Korean texts (the buttons of a message box)
  fonts-nanum fontconfig qt6-translations-l10n
  # the history's database
  libsqlite3-dev
  # tests and benchmarks (dbus-daemon: private buses for the lock watch test)
  libgtest-dev libgmock-dev libbenchmark-dev dbus-daemon
  # cameras shared through PipeWire (--shared): the source element, and for
  # the tests a daemon and session manager of their own with a fake camera
  gstreamer1.0-pipewire pipewire pipewire-bin wireplumber
  # a real X server with a window manager for the end-to-end checks
  # (x11-xserver-utils: xrandr, which splits the screen into two monitors)
  xvfb xauth openbox x11-utils x11-xserver-utils xdotool wmctrl imagemagick libxcb1-dev
  # dbus-launch, so the end-to-end run can show that the program starts no
  # session bus of its own
  dbus-x11
  # the Debian package (scripts/package.sh) and the checks of the install
  # tree: dpkg-shlibdeps, lintian, the desktop entry and metainfo
  # validators, the manual page renderer, an SVG renderer for the icon
  dpkg-dev lintian desktop-file-utils appstream man-db groff-base bsdextrautils
  librsvg2-bin
  # the face judge's module: dlib's HOG face detector and, from libdlib-data,
  # its 68-point landmark model
  libdlib-dev libdlib-data
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: missing packages: ${missing[*]}" >&2
    echo "install-deps: run as root (or install them with apt-get) and try again" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
