# The Debian package, made by CPack's DEB generator (scripts/package.sh):
# library dependencies found by dpkg-shlibdeps, the parts the program loads
# at run time listed by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sitback)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The sitback developers")
set(CPACK_PACKAGE_CONTACT
  "The sitback developers <maintainers@users.noreply.c-seed-3ae15809.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tell when you sit too close to the screen")
set(CPACK_PACKAGE_DESCRIPTION
  "sitback watches the person in front of the webcam and tells whether they
sit at a suitable distance from the screen. Ten times a second it takes a
small copy of the camera picture, counts its skin-coloured pixels and judges
the distance from that count. Count and judgement are shown in the window
title; when you sit too close, a black warning covers the screen for four
seconds.

Camera pictures never leave memory. The user interface is in Korean.")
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
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
# Without a Korean font the titles and messages show as boxes; without Qt's
# SVG icon engine the windows go without their icon; without PipeWire's
# GStreamer plugin --shared cannot take a camera.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-nanum, libqt6svg6, gstreamer1.0-pipewire")
include(CPack)
