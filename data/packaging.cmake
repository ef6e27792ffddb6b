# The Debian packages, made by CPack's DEB generator (scripts/package.sh):
# library dependencies found by dpkg-shlibdeps, the parts the program loads
# at run time listed by hand. One package per install component: sitback
# (everything installed without a component of its own) and sitback-face
# (the face judge's module, which brings dlib).
# SPDX-License-Identifier: GPL-3.0-or-later
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified face)
set(CPACK_PACKAGE_NAME sitback)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package version names the Debian release it was built on (0.1.0+deb12,
# 0.1.0+deb13; testing by its name, 0.1.0+debforky, which sorts after the
# numbers): its library dependencies are that release's, so a package built
# on 13 is newer than, and replaces, one built on 12 after an upgrade.
set(SITBACK_DEBIAN_RELEASE "")
if(EXISTS /etc/os-release)
  file(STRINGS /etc/os-release _os_release REGEX "^(ID|VERSION_ID|VERSION_CODENAME)=")
  set(_os_id "")
  set(_os_version "")
  set(_os_codename "")
  foreach(_line IN LISTS _os_release)
    string(REGEX REPLACE "^([A-Z_]+)=\"?([^\"]*)\"?$" "\\1;\\2" _pair "${_line}")
    list(GET _pair 0 _key)
    list(GET _pair 1 _value)
    if(_key STREQUAL "ID")
      set(_os_id "${_value}")
    elseif(_key STREQUAL "VERSION_ID")
      set(_os_version "${_value}")
    elseif(_key STREQUAL "VERSION_CODENAME")
      set(_os_codename "${_value}")
    endif()
  endforeach()
  if(_os_id STREQUAL "debian" AND NOT _os_version STREQUAL "")
    set(SITBACK_DEBIAN_RELEASE "+deb${_os_version}")
  elseif(_os_id STREQUAL "debian" AND NOT _os_codename STREQUAL "")
    set(SITBACK_DEBIAN_RELEASE "+deb${_os_codename}")
  endif()
endif()
set(SITBACK_PACKAGE_VERSION "${PROJECT_VERSION}${SITBACK_DEBIAN_RELEASE}")
set(CPACK_DEBIAN_PACKAGE_VERSION ${SITBACK_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "The sitback developers")
set(CPACK_PACKAGE_CONTACT
  "The sitback developers <maintainers@users.noreply.c-seed-3ae15809.example>")
# Each package's description: its synopsis on the first line.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME sitback)
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION
  "tell when you sit too close to the screen
sitback watches the person in front of the webcam and tells whether they
sit at a suitable distance from the screen. Ten times a second it takes a
small copy of the camera picture, counts its skin-coloured pixels and judges
the distance from that count. Count and judgement are shown in the window
title; when you sit too close, a black warning covers the screen for four
seconds.

Camera pictures never leave memory. The user interface is in Korean.")
set(CPACK_DEBIAN_FACE_PACKAGE_NAME sitback-face)
set(CPACK_DEBIAN_FACE_DESCRIPTION
  "face judge for sitback
The face judge of sitback (sitback --judge face): instead of counting
skin-coloured pixels it finds the face with dlib's HOG face detector and
its 68-point landmark model, and judges the distance from how far apart
the eyes are against a calibration. It judges people of every skin tone
alike and raises no warning in an empty room.

The landmark model comes from libdlib-data.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Loaded at run time, so invisible to dpkg-shlibdeps: Qt's X11 platform
# plugin; the GStreamer elements of the pipelines (videoconvert, videoscale,
# videorate, decodebin, appsink in base; v4l2src, its device provider and
# jpegdec in good).
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS
  "qt6-qpa-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
# Without a Korean font the titles and messages show as boxes; without Qt's
# translations the buttons of a message box are English; without Qt's SVG
# icon engine the windows go without their icon; without PipeWire's
# GStreamer plugin --shared cannot take a camera.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS
  "fonts-nanum, qt6-translations-l10n, libqt6svg6, gstreamer1.0-pipewire")
# Built with LayerShellQt, the warning is a Wayland layer surface through
# Qt's Wayland plugin (loaded at run time); without it, XWayland as before.
if(SITBACK_LAYER_SHELL)
  string(APPEND CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS ", qt6-wayland")
endif()
# The face judge is optional: sitback runs as before without it.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SUGGESTS "sitback-face")
# The module is loaded by this very version of sitback, and loads the
# landmark model of libdlib-data (libdlib19.1 itself is found by
# dpkg-shlibdeps).
set(CPACK_DEBIAN_FACE_PACKAGE_DEPENDS "sitback (= ${SITBACK_PACKAGE_VERSION}), libdlib-data")
include(CPack)
