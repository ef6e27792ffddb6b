// The face judge's reference before calibration.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/default_reference.h"

#include <cmath>
#include <numbers>

namespace face {

double defaultReferenceEyeDistance(int pictureWidth) {
    const double halfAngle = kAssumedFieldOfViewDegrees / 2.0 * std::numbers::pi / 180.0;
    const double focalLength = pictureWidth / 2.0 / std::tan(halfAngle);
    return focalLength * kAverageEyeDistanceMm / kGoodDistanceMm;
}

}  // namespace face
