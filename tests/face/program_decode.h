#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A JPEG picture decoded as the capture layer's judge branch decodes a
// camera's MJPEG: our TurboJPEG decoder element, then GStreamer's
// conversion to 24-bit RGB, read off the appsink as the face worker gets
// it. Through GStreamer's streaming threads, so the tests that use it carry
// the tsan-blind label.

#include <QByteArray>
#include <QImage>

namespace facetest {

// `jpeg` (the whole file) as the program's face judge would see it; null
// when it cannot be decoded.
QImage DecodedAsTheProgramDoes(const QByteArray& jpeg);

}  // namespace facetest
