#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, from Debian's packages, everything sitback needs to build, run,
# test and package, on a minimal Debian 12, 13 or testing. Safe to run again:
# it only calls apt-get when something is missing. Run it as yourself: the
# packages are asked for through sudo (as root, directly). When another
# package manager is at work it waits for it (INSTALL_WAIT seconds, 600 by
# default), then gives up with a message.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format
  # the static checks of scripts/tidy.sh, which CI runs
  clang-tidy
  # the format check lists the sources through git
  git
  # Qt 6 Widgets (uic/moc live in the -dev-tools package, the xcb and
  # offscreen platform plugins in qt6-qpa-plugins)
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  # the Wayland platform plugin, for QT_QPA_PLATFORM=wayland
  qt6-wayland
  # GStreamer 1.22: core, app/video libraries, the elements we use
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  # TurboJPEG: camera pictures decoded at the size the preview needs
  libturbojpeg0-dev
  # a Korean font so the status texts render as text, not boxes, and Qt's
  # own Korean texts (the buttons of a message box)
  fonts-nanum fontconfig qt6-translations-l10n
  # the history's database
  libsqlite3-dev
  # tests and benchmarks (dbus-daemon: private buses for the lock watch test)
  libgtest-dev libgmock-dev libbenchmark-dev dbus-daemon
  # cameras shared through PipeWire (--shared): the source element, and for
  # the tests a daemon and session manager of their own with a fake camera
  # (a PipeWire client of the tests' own, built against libpipewire)
  gstreamer1.0-pipewire pipewire pipewire-bin wireplumber libpipewire-0.3-dev
  # a real X server with a window manager for the end-to-end checks
  # (x11-xserver-utils: xrandr, which splits the screen into two monitors)
  xvfb xauth openbox x11-utils x11-xserver-utils xdotool wmctrl imagemagick libxcb1-dev
  # a compositor, for the dimming warning style's end-to-end check
  xcompmgr
  # dbus-launch, so the end-to-end run can show that the program starts no
  # session bus of its own
  dbus-x11
  # the Debian packages (scripts/package.sh: dpkg-buildpackage with
  # debhelper) and the checks of the install tree: lintian, the desktop
  # entry and metainfo validators, the manual page renderer, an SVG
  # renderer for the icon
  dpkg-dev debhelper lintian desktop-file-utils appstream man-db groff-base bsdextrautils
  librsvg2-bin
  # the face judge's module: dlib's HOG face detector and, from libdlib-data,
  # its 68-point landmark model
  libdlib-dev libdlib-data
  # the libraries dlib's CMake package names as link inputs without its
  # package depending on their -dev packages
  libblas-dev liblapack-dev libjpeg-dev libpng-dev zlib1g-dev
)

wait_limit="${INSTALL_WAIT:-600}"

# The process holding one of dpkg's or apt's locks, if any ("PID NAME").
lock_holder() {
  local f inode pid
  for f in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock; do
    inode="$(stat -c %i "$f" 2>/dev/null)" || continue
    pid="$(awk -v i=":$inode" '$4 == "WRITE" && substr($6, length($6) - length(i) + 1) == i { print $5; exit }' /proc/locks)"
    if [[ -n "$pid" && -e "/proc/$pid" ]]; then
      echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
      return
    fi
  done
}

# Waits while another apt or dpkg works, so that what it is installing is
# seen as installed, not taken for missing, and apt is not refused the lock.
wait_for_package_manager() {
  local holder waited=0
  while holder="$(lock_holder)" && [[ -n "$holder" ]]; do
    if ((waited >= wait_limit)); then
      echo "install-deps: another package manager (${holder#* }, process ${holder%% *}) has held" \
        "the package lock for ${wait_limit} s; let it finish, then run this again" >&2
      exit 1
    fi
    ((waited % 30)) || echo "install-deps: waiting for another package manager (${holder#* }," \
      "process ${holder%% *}) to finish" >&2
    sleep 1
    waited=$((waited + 1))
  done
}

# Installs those of the packages named that are not installed yet.
install_missing() {
  local p missing=() as_root=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  ((${#missing[@]})) || return 0
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "install-deps: missing packages: ${missing[*]}" >&2
      echo "install-deps: installing them needs root, and sudo is not installed;" \
        "run this once as root (or apt-get install them), then again as yourself" >&2
      exit 1
    fi
    echo "install-deps: installing through sudo: ${missing[*]}" >&2
    as_root=(sudo)
  fi
  apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$wait_limit")
  "${apt[@]}" update -qq
  "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

wait_for_package_manager
install_missing "${packages[@]}"
# Where the release has LayerShellQt for Qt 6 (Debian 13 on; 12's is for
# Qt 5): the warning as a Wayland layer surface, and headless sway with its
# screenshot and key tools for its end-to-end check.
layer_shell="$(apt-cache policy liblayershellqtinterface-dev 2>/dev/null | sed -n 's/^ *Candidate: *//p')"
layer_shell="${layer_shell#*:}"
if [[ "$layer_shell" =~ ^([0-9]+)\. ]] && ((BASH_REMATCH[1] >= 6)); then
  install_missing liblayershellqtinterface-dev sway grim wtype
fi
