#pragma once

// One frame judged: the detection picture made at the size the last face
// asked for, the face found in it, and the verdict after it. The worker's
// thread runs it on each picture it takes; the tests run it in line.

#include <QImage>
#include <QString>

#include <optional>

#include "face/detection_pace.h"
#include "face/face_judgement.h"
#include "face/face_module_loader.h"

namespace face {

class FrameJudge {
public:
    // detector: used by this judge's thread only, for as long as it lives.
    explicit FrameJudge(FaceDetector& detector, double referenceEyeDistance = 1.0);

    // The eye distance, in frame pixels, of the good distance; starts afresh.
    void setReference(double eyeDistance);
    double reference() const { return judge.reference(); }

    struct Outcome {
        FaceJudgement judgement;
        // The face found, in the frame's pixels; empty: none.
        std::optional<FoundFace> face;
        // The picture detected on and the face in its pixels, for the view.
        QImage picture;
        std::optional<FoundFace> pictureFace;
        QString error;  // the detection failed (counted as no face)
    };
    Outcome judgeFrame(const QImage& frame);

private:
    FaceDetector& detector;
    FaceDistanceJudge judge;
    DetectionSize size = DetectionSize::Small;
};

}  // namespace face
