// The face judge's verdict: median of the last detections, hysteresis, title.
#include "face/face_judgement.h"

#include <algorithm>
#include <cmath>

namespace face {

using analysis::DistanceState;

long FaceJudgement::ratioPercent(double ratio) { return std::lround(ratio * 100.0); }

std::string FaceJudgement::formatFaceCaption(std::optional<double> ratio,
                                             std::string_view statusText) {
    std::string caption = ratio ? std::to_string(ratioPercent(*ratio)) + " %" : std::string("-");
    caption += analysis::kCaptionSeparator;
    caption += statusText;
    return caption;
}

DistanceState stateOfRatio(double ratio) {
    if (ratio < kTooCloseBelow) return DistanceState::TooClose;
    if (ratio > kTooFarAbove) return DistanceState::TooFar;
    return DistanceState::Appropriate;
}

namespace {
std::string_view statusTextOf(DistanceState state) {
    switch (state) {
        case DistanceState::Appropriate:
            return analysis::kAppropriateText;
        case DistanceState::TooClose:
            return analysis::kTooCloseText;
        case DistanceState::TooFar:
            return analysis::kTooFarText;
    }
    return {};
}
}  // namespace

FaceDistanceJudge::FaceDistanceJudge(double referenceEyeDistance)
    : referenceDistance(referenceEyeDistance) {}

void FaceDistanceJudge::setReference(double referenceEyeDistance) {
    referenceDistance = referenceEyeDistance;
    // The old verdict goes too, not just the detections: its state was measured against the old
    // reference and would otherwise hold the next one back through the hysteresis.
    recent = {};
    kept = 0;
    nextSlot = 0;
    latest = FaceJudgement{};
}

std::optional<double> FaceDistanceJudge::medianEyeDistance() const {
    std::array<double, 3> found{};
    int n = 0;
    // Slots fill from 0 upwards, so the first `kept` ones are those in use, whatever their order
    // in time; the median needs no order.
    for (int i = 0; i < kept; ++i) {
        if (recent[i]) found[n++] = *recent[i];
    }
    // One face in three detections (2 <= 3) or in two (2 <= 2) is no face; two in three (4 > 3) or
    // a single first one (2 > 1) count.
    if (n * 2 <= kept) return std::nullopt;  // half or more found no face
    if (n == 1) return found[0];
    // For 50, 90 and 60 this is max(50, min(90, 60)) = 60.
    if (n == 2) return (found[0] + found[1]) / 2;
    // The median of three: the one neither the least nor the greatest.
    return std::max(std::min(found[0], found[1]), std::min(std::max(found[0], found[1]), found[2]));
}

DistanceState FaceDistanceJudge::nextState(double ratio) const {
    const DistanceState plain = stateOfRatio(ratio);
    // After a verdict without a face there is no state to hold on to, so the plain bounds decide
    // alone.
    if (!latest.state || plain == *latest.state) return plain;
    // Leaving a state takes a step of kHysteresis back past its bound.
    switch (*latest.state) {
        case DistanceState::TooClose:
            // Too close holds up to about 0.933: a ratio of 0.925 stays too close although it is
            // plainly appropriate, and 0.94 leaves. A jump to 1.2 goes straight to too far.
            if (ratio < kTooCloseBelow + kHysteresis) return DistanceState::TooClose;
            break;
        case DistanceState::TooFar:
            if (ratio > kTooFarAbove - kHysteresis) return DistanceState::TooFar;
            break;
        case DistanceState::Appropriate:
            break;
    }
    return plain;
}

const FaceJudgement& FaceDistanceJudge::add(std::optional<double> eyeDistance) {
    // Turned into "no face" here, so the division by the median below never meets zero or NaN.
    if (eyeDistance && !(std::isfinite(*eyeDistance) && *eyeDistance > 0)) eyeDistance.reset();
    recent[nextSlot] = eyeDistance;
    nextSlot = (nextSlot + 1) % static_cast<int>(recent.size());
    kept = std::min(kept + 1, static_cast<int>(recent.size()));

    FaceJudgement judgement;
    if (const std::optional<double> median = medianEyeDistance()) {
        const double ratio = referenceDistance / *median;
        const DistanceState state = nextState(ratio);
        judgement.ratio = ratio;
        judgement.state = state;
        judgement.statusText = statusTextOf(state);
        judgement.title = FaceJudgement::formatFaceCaption(ratio, judgement.statusText);
    }
    // Replaced only now because nextState() reads the previous verdict. Without a face the empty
    // judgement is stored, which clears the state. The reference returned shows the next verdict
    // after the next add().
    latest = std::move(judgement);
    return latest;
}

}  // namespace face
