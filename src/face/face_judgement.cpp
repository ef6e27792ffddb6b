// The face judge's verdict: median of the last detections, hysteresis, title.
// SPDX-License-Identifier: GPL-3.0-or-later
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

FaceJudgement FaceJudgement::without(std::string_view text) {
    FaceJudgement judgement;
    judgement.statusText = text;
    judgement.title = formatFaceCaption(std::nullopt, text);
    return judgement;
}

FaceJudgement FaceJudgement::held(DistanceState state) {
    FaceJudgement judgement;
    judgement.state = state;
    judgement.statusText = statusTextOf(state);
    judgement.title = formatFaceCaption(std::nullopt, judgement.statusText);
    return judgement;
}

namespace {
// Real heads turned 30 degrees, lowered or raised keep at least 0.93 of
// their calibrated width for their height; pictures squeezed to 0.71 or
// wrapped round a cylinder and turned 45 degrees keep less.
constexpr double kLeastWidthShare = 0.9;
}  // namespace

std::optional<double> ratioOf(const FaceSize& reference, const FaceSize& face) {
    const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
    if (!usable(reference.across) || !usable(face.across)) return std::nullopt;
    // A face far narrower for its height than at calibration is a flat
    // picture squeezed or wrapped, not a head turned (a real turn keeps the
    // outline's width): the head's fit misreads it, the two measures do not.
    const bool headShaped =
        !usable(reference.down) || !usable(face.down) ||
        face.across / face.down >= kLeastWidthShare * (reference.across / reference.down);
    if (usable(reference.head) && usable(face.head) && headShaped) {
        return reference.head / face.head;
    }
    double ratio = reference.across / face.across;
    if (usable(reference.down) && usable(face.down)) {
        ratio = std::min(ratio, reference.down / face.down);
    }
    return ratio;
}

FaceDistanceJudge::FaceDistanceJudge(FaceSize reference) : referenceSize(reference) {}

void FaceDistanceJudge::setReference(FaceSize reference) {
    referenceSize = reference;
    recent = {};
    kept = 0;
    nextSlot = 0;
    latest = FaceJudgement{};
}

std::optional<double> FaceDistanceJudge::medianRatio() const {
    std::array<double, 3> found{};
    int n = 0;
    for (int i = 0; i < kept; ++i) {
        if (recent[i]) found[n++] = *recent[i];
    }
    if (n * 2 <= kept) return std::nullopt;  // half or more found no face
    if (n == 1) return found[0];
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

const FaceJudgement& FaceDistanceJudge::add(std::optional<FaceSize> face) {
    recent[nextSlot] = face ? ratioOf(referenceSize, *face) : std::nullopt;
    nextSlot = (nextSlot + 1) % static_cast<int>(recent.size());
    kept = std::min(kept + 1, static_cast<int>(recent.size()));

    FaceJudgement judgement;
    if (const std::optional<double> median = medianRatio()) {
        const double ratio = *median;
        const DistanceState state = nextState(ratio);
        judgement.ratio = ratio;
        judgement.state = state;
        judgement.statusText = statusTextOf(state);
        judgement.title = FaceJudgement::formatFaceCaption(ratio, judgement.statusText);
    }
    latest = std::move(judgement);
    return latest;
}

}  // namespace face
