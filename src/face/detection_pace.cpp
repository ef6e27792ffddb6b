// The face worker's pace: the need, the rest after each detection, the next size.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/detection_pace.h"

#include <algorithm>
#include <cmath>

namespace face {

DetectionNeed detectionNeed(const FaceJudgement& before, const FaceJudgement& after,
                            std::optional<double> found) {
    const auto nearBound = [](double ratio, double within) {
        return std::abs(ratio - kTooCloseBelow) < within || std::abs(ratio - kTooFarAbove) < within;
    };
    if (after.state != before.state) return DetectionNeed::Changing;
    // The detection alone disagrees (a face come or gone, or past a bound
    // by more than the verdict's hysteresis): the verdict may change next.
    const std::optional<analysis::DistanceState> alone =
        found ? std::optional(stateOfRatio(*found)) : std::nullopt;
    if (alone != after.state && !(found && nearBound(*found, kHysteresis))) {
        return DetectionNeed::Changing;
    }
    if ((after.ratio && nearBound(*after.ratio, kNearBound)) ||
        (found && nearBound(*found, kNearBound))) {
        return DetectionNeed::NearBound;
    }
    return DetectionNeed::Steady;
}

DetectionPace paceFor(DetectionNeed need, bool calibrating) {
    if (calibrating) return kCalibrationPace;
    switch (need) {
        case DetectionNeed::Changing:
            return kChangingPace;
        case DetectionNeed::NearBound:
            return kNearBoundPace;
        case DetectionNeed::Steady:
            break;
    }
    return kSteadyPace;
}

std::chrono::milliseconds restAfter(std::chrono::microseconds busy, DetectionPace pace) {
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    // busy / (busy + rest) <= share  <=>  rest >= busy * (1 - share) / share
    const auto byShare = microseconds(static_cast<long long>(
        static_cast<double>(busy.count()) * (1.0 - pace.busyShare) / pace.busyShare));
    const auto fill = std::max(microseconds(pace.interval) - busy, microseconds(0));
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
