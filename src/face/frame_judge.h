#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// One frame judged: the detection picture made at the size the last face
// asked for (looked at again inside a grey border when it shows no face),
// the person's face followed among those found, its size measured, the
// verdict after it, "too close" kept for a face grown out of the frame, and
// darkness named as the reason when no face is found. The worker's thread
// runs it on each picture it takes; the tests run it in line.

#include <QImage>
#include <QString>

#include <chrono>
#include <optional>

#include "face/close_hold.h"
#include "face/detection_pace.h"
#include "face/face_follower.h"
#include "face/face_judgement.h"
#include "face/face_module_loader.h"
#include "face/face_size.h"

namespace face {

class FrameJudge {
public:
    using Clock = std::chrono::steady_clock;

    // detector: used by this judge's thread only, for as long as it lives.
    explicit FrameJudge(FaceDetector& detector, FaceSize reference = FaceSize(1.0));

    // The size of the face at the good distance, in frame pixels; starts
    // afresh.
    void setReference(FaceSize reference);
    FaceSize reference() const { return judge.referenceFaceSize(); }

    struct Outcome {
        FaceJudgement judgement;
        // The person's face, in the frame's pixels, and its size; empty: none.
        std::optional<FoundFace> face;
        std::optional<FaceSize> size;
        // The picture detected on and the face in its pixels, for the view.
        QImage picture;
        std::optional<FoundFace> pictureFace;
        QString error;  // the detection failed (counted as no face)
    };
    Outcome judgeFrame(const QImage& frame, Clock::time_point now = Clock::now());

private:
    FaceDetector& detector;
    FaceDistanceJudge judge;
    FaceFollower follower;
    CloseHold hold;
    DetectionSize size = DetectionSize::Small;
};

}  // namespace face
