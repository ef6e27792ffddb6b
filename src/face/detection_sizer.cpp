// The detection size kept for a face that the smaller one misses.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/detection_sizer.h"

#include <cmath>

namespace face {

// Applies nextDetectionSize between detections, but remembers in keptLargeFor the share of a face
// that the small size missed. after() marks a first try at Small, and missedAtSmall() acts only
// while that mark stands.
void DetectionSizer::missedAtSmall() {
    if (!trying) return;
    trying = false;
    keptLargeFor = triedShare;
    size = DetectionSize::Large;
}

void DetectionSizer::after(std::optional<double> eyeDistanceShare) {
    trying = false;
    if (!eyeDistanceShare) {
        keptLargeFor.reset();
    } else if (size == DetectionSize::Large && keptLargeFor) {
        // The logarithm treats growing and shrinking alike: kept for 0.12, Large stays between
        // 0.096 and 0.15.
        if (std::abs(std::log(*eyeDistanceShare / *keptLargeFor)) <= std::log(kKeptWithin)) return;
        keptLargeFor.reset();
    }
    const DetectionSize next = nextDetectionSize(size, eyeDistanceShare);
    if (eyeDistanceShare && size == DetectionSize::Large && next == DetectionSize::Small) {
        trying = true;
        triedShare = *eyeDistanceShare;
    }
    size = next;
}

}  // namespace face
