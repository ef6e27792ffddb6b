// The face worker's pace: rest after each detection and the next size.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/detection_pace.h"

#include <algorithm>

namespace face {

std::chrono::milliseconds restAfter(std::chrono::microseconds busy, bool calibrating) {
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    const double share = calibrating ? kCalibrationBusyShare : kBusyShare;
    const milliseconds interval = calibrating ? kCalibrationInterval : kDetectionInterval;
    // busy / (busy + rest) <= share  <=>  rest >= busy * (1 - share) / share
    const auto byShare = microseconds(
        static_cast<long long>(static_cast<double>(busy.count()) * (1.0 - share) / share));
    const auto fill = std::max(microseconds(interval) - busy, microseconds(0));
    // Rounded up, so the share is kept.
    const auto rest = std::max(byShare, fill);
    return duration_cast<milliseconds>(rest + microseconds(999));
}

DetectionSize nextDetectionSize(DetectionSize last, std::optional<double> eyeDistanceShare) {
    if (!eyeDistanceShare) {
        return last == DetectionSize::Small ? DetectionSize::Large : DetectionSize::Small;
    }
    if (last == DetectionSize::Small) {
        return *eyeDistanceShare < kSmallFaceShare ? DetectionSize::Large : DetectionSize::Small;
    }
    return *eyeDistanceShare > kLargeFaceShare && *eyeDistanceShare < kNearFaceShare
               ? DetectionSize::Small
               : DetectionSize::Large;
}

int detectionWidth(DetectionSize size, int frameWidth) {
    const int wanted = size == DetectionSize::Small ? kSmallDetectionWidth : kLargeDetectionWidth;
    return std::min(wanted, frameWidth);
}

}  // namespace face
