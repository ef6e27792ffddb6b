#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The detection size from one detection to the next: the pace's rule
// (nextDetectionSize), and a size that found the face kept until it stops
// finding it. A mid-size face found at 640 is tried once at 320; when 320
// misses it, the frame is looked at again at 640 at once and 640 kept for
// that face (until its size changes, or it is gone), so a still face never
// alternates between found and not found.

#include <optional>

#include "face/detection_pace.h"

namespace face {

class DetectionSizer {
public:
    // A face whose size changed by more than this factor since 320 missed
    // it is tried at 320 again.
    static constexpr double kKeptWithin = 1.25;

    DetectionSize current() const { return size; }
    // The size is 320 for the first time for a face 640 found: a miss
    // there is the size's, not the face's going.
    bool tryingSmall() const { return trying; }
    // 320 missed the face 640 found: 640 from now on, for that face.
    void missedAtSmall();
    // After a detection at current(): the eye distance found as a share of
    // the picture's width (empty: no face).
    void after(std::optional<double> eyeDistanceShare);
    void reset() { *this = DetectionSizer(); }

private:
    DetectionSize size = DetectionSize::Small;
    bool trying = false;
    double triedShare = 0;
    std::optional<double> keptLargeFor;  // the share of the face 320 missed
};

}  // namespace face
