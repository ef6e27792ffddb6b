#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// "Too close" kept while a face that was too close grew out of the frame:
// leaning in until the camera sees only part of the face is the nearest one
// gets, not a reason to say nobody is there. Kept until a face is judged
// again, or until the picture has stood still for a few seconds (nobody is
// there moving: they have gone).

#include <QRectF>
#include <QSize>

#include <chrono>
#include <optional>

#include "face/face_judgement.h"
#include "face/picture_light.h"

namespace face {

class CloseHold {
public:
    using Clock = std::chrono::steady_clock;

    // A picture that changes less than this (mean brightness change per
    // cell, 0-255; sensor noise and compression give about 0.2, a face filling the picture
    // moved by 2 px about 1.5) stands still.
    static constexpr double kStillChange = 1.0;
    static constexpr std::chrono::seconds kStillFor{3};

    // After each detection: `judged`, the verdict of the face judge; the
    // person's face box in frame pixels (empty: none found); whether it was
    // found only inside a border (larger than the picture); the picture.
    FaceJudgement apply(const FaceJudgement& judged, std::optional<QRectF> faceBox, QSize frameSize,
                        bool foundInBorder, const PictureSample& sample, Clock::time_point now);

    bool holding() const { return isHolding; }
    void reset();

private:
    bool armed = false;  // the last face was too close and reached the frame's edge
    bool isHolding = false;
    PictureSample lastSample;
    Clock::time_point stillSince;
};

}  // namespace face
