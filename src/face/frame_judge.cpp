// One frame judged: detection size, detection, verdict.
#include "face/frame_judge.h"

#include "face/detection_picture.h"

namespace face {

namespace {

// The face mapped from the detection picture to the frame: the two differ
// by `scale` (frame pixels per detection pixel).
FoundFace toFrame(const FoundFace& face, double scale) {
    FoundFace mapped;
    mapped.box = QRectF(face.box.topLeft() * scale, face.box.size() * scale);
    mapped.leftEye = face.leftEye * scale;
    mapped.rightEye = face.rightEye * scale;
    mapped.eyeDistance = face.eyeDistance * scale;
    return mapped;
}

}  // namespace

FrameJudge::FrameJudge(FaceDetector& detector, double referenceEyeDistance)
    : detector(detector), judge(referenceEyeDistance) {}

void FrameJudge::setReference(double eyeDistance) { judge.setReference(eyeDistance); }

FrameJudge::Outcome FrameJudge::judgeFrame(const QImage& frame) {
    Outcome outcome;
    const int width = detectionWidth(size, frame.width());
    outcome.picture = scaledForDetection(frame, width);
    const FaceDetector::Detection detection = detector.detect(outcome.picture);
    outcome.error = detection.error;
    outcome.pictureFace = detection.face;
    const double scale = static_cast<double>(frame.width()) / outcome.picture.width();
    if (detection.face) outcome.face = toFrame(*detection.face, scale);
    size = nextDetectionSize(size, detection.face ? std::optional<double>(
                                                        detection.face->eyeDistance / width)
                                                  : std::nullopt);
    outcome.judgement =
        judge.add(outcome.face ? std::optional<double>(outcome.face->eyeDistance) : std::nullopt);
    return outcome;
}

}  // namespace face
