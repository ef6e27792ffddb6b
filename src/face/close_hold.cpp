// "Too close" kept for a face grown out of the frame, until a face or stillness.
#include "face/close_hold.h"

namespace face {

namespace {
// A face box within this share of the frame's size from an edge reaches it.
constexpr double kEdgeMargin = 0.02;

bool reachesEdge(const QRectF& box, QSize frame) {
    const double dx = kEdgeMargin * frame.width();
    const double dy = kEdgeMargin * frame.height();
    return box.left() < dx || box.top() < dy || box.right() > frame.width() - dx ||
           box.bottom() > frame.height() - dy;
}
}  // namespace

void CloseHold::reset() {
    armed = false;
    isHolding = false;
}

FaceJudgement CloseHold::apply(const FaceJudgement& judged, std::optional<QRectF> faceBox,
                               QSize frameSize, bool foundInBorder, const PictureSample& sample,
                               Clock::time_point now) {
    if (judged.state) {
        isHolding = false;
        armed = judged.tooClose() && faceBox && (foundInBorder || reachesEdge(*faceBox, frameSize));
        return judged;
    }
    if (faceBox || !armed) {
        // A face is in view but not yet judged (the median's first
        // detections), or the last face was not too close.
        if (faceBox) isHolding = false;
        return judged;
    }
    if (!isHolding) {
        isHolding = true;
        stillSince = now;
    } else if (pictureChange(sample, lastSample) > kStillChange) {
        stillSince = now;
    }
    lastSample = sample;
    if (now - stillSince >= kStillFor) {
        reset();
        return judged;
    }
    return FaceJudgement::held(analysis::DistanceState::TooClose);
}

}  // namespace face
