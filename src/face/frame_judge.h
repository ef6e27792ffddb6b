#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// One frame judged: the detection picture made at the size the last face
// asked for (looked at for faces of the person's size first, when it
// was found the detection before; again inside a grey border when it
// shows no face),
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
#include "face/detection_sizer.h"
#include "face/face_follower.h"
#include "face/face_judgement.h"
#include "face/face_module_loader.h"
#include "face/face_size.h"
#include "face/person_print.h"

namespace face {

// After a detection that found the person's face, the next one looks
// first for faces from 1/kSizeLimitGrowth to kSizeLimitGrowth times its
// box's width: a part of HOG's pyramid, the same faces there. Its faces
// are taken when the person's is among them at most kSizeLimitNearness (the
// follower's measure) from where it was: a face of another size, missed
// there, would be farther, so it would not have been chosen instead.
// Otherwise the whole search follows.
inline constexpr double kSizeLimitGrowth = 1.25;
inline constexpr double kSizeLimitNearness = 0.2;

// The face box widths (detection picture pixels) the first look takes, for
// the person's box `personBox` in frame pixels, `scale` times the
// picture's; no bounds (0) when there is none.
BoxWidths boxWidthsAfter(const QRectF& personBox, double scale);

class FrameJudge {
public:
    using Clock = std::chrono::steady_clock;

    // detector: used by this judge's thread only, for as long as it lives.
    explicit FrameJudge(FaceDetector& detector, FaceSize reference = FaceSize(1.0),
                        std::optional<PersonPrint> person = std::nullopt);

    // The size of the face at the good distance, in frame pixels, and who
    // was calibrated there (empty: not known); starts afresh.
    void setReference(FaceSize reference, std::optional<PersonPrint> person = std::nullopt);
    FaceSize reference() const { return judge.referenceFaceSize(); }

    struct Outcome {
        FaceJudgement judgement;
        // The person's face, in the frame's pixels, and its size; empty: none.
        std::optional<FoundFace> face;
        std::optional<FaceSize> size;
        std::optional<PersonPrint> print;  // of the person's face
        // The picture detected on and the face in its pixels, for the view.
        QImage picture;
        std::optional<FoundFace> pictureFace;
        QString error;  // the detection failed (counted as no face)
    };
    Outcome judgeFrame(const QImage& frame, Clock::time_point now = Clock::now());

private:
    // The faces of about the person's size, when theirs was
    // found the detection before and is among them nearly where it was;
    // else empty, and the whole search is made.
    std::optional<FaceDetector::Detection> lookForPerson(const QImage& picture, double scale);
    // The detection at `size`: its picture, the scale back to the frame's
    // pixels, the faces found.
    struct Look {
        QImage picture;
        double scale = 1;
        FaceDetector::Detection detection;
    };
    Look lookAt(const QImage& frame, DetectionSize size);

    FaceDetector& detector;
    FaceDistanceJudge judge;
    FaceFollower follower;
    CloseHold hold;
    DetectionSizer sizer;
    // The person's face box the detection before (frame pixels), when it
    // was found in the picture itself.
    std::optional<QRectF> personBox;
};

}  // namespace face
