#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Which video source to connect, as the command line chose it: the main
// window's preview and --calibrate connect the same one, and a
// calibration is stored under its name.

#include <QString>

#include "capture/source_description.h"

namespace capture {

// Camera `cameraIndex` (of PipeWire's cameras when `shared`, else of
// V4L2's), or the GStreamer launch description when one is given.
struct CameraChoice {
    int cameraIndex = 0;
    SourceDescription sourceDescription;
    bool shared = false;
};

// What the settings file names a calibration's camera by, beside its
// identity: a --source's description (its identity is a hash); empty for a
// camera, whose identity says its name and port already.
QString readableCameraName(const CameraChoice& camera);

}  // namespace capture
