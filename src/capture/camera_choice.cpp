// The video source chosen on the command line, and the name a calibration keeps for it.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/camera_choice.h"

namespace capture {

QString readableCameraName(const CameraChoice& camera) {
    if (camera.sourceDescription.isEmpty()) return {};
    return QStringLiteral("--source ") + QString::fromUtf8(camera.sourceDescription.bytes());
}

}  // namespace capture
