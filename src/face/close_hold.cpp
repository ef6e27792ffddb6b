// "Too close" kept for a face grown out of the frame, until a face or stillness.
// SPDX-License-Identifier: GPL-3.0-or-later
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
        // A verdict kept by the median over a detection that missed the
        // face leaves the hold as the last face set it.
        if (faceBox) {
            armed = judged.tooClose() && (foundInBorder || reachesEdge(*faceBox, frameSize));
        } else if (!judged.tooClose()) {
            armed = false;
        }
        return judged;
    }
    if (!armed) return judged;
    if (!isHolding || faceBox || pictureChange(sample, lastSample) > kStillChange) {
        // Just lost, seen again (its verdict to come once the median has
        // it), or moving: someone is there.
        isHolding = true;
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
