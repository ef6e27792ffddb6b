// The distance judged from a skin count, and the title text.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/distance.h"

namespace analysis {

namespace {
// A higher count means closer, so this must stay above kFarThreshold or no count is Appropriate.
constexpr int kNearThreshold = 4500;
constexpr int kFarThreshold = 3000;
}  // namespace

DistanceJudgement JudgeDistance(int skinCount) {
    if (skinCount > kFarThreshold && skinCount < kNearThreshold) {
        return {DistanceState::Appropriate, kAppropriateText};
    }
    if (skinCount > kNearThreshold) {
        return {DistanceState::TooClose, kTooCloseText};
    }
    if (skinCount < kFarThreshold) {
        return {DistanceState::TooFar, kTooFarText};
    }
    // Only exactly 3000 or 4500 gets here, because every comparison above is strict.
    return {};
}

std::string FormatStatusCaption(int skinCount, std::string_view statusText) {
    // With an empty statusText, as for 3000, the caption ends right after the separator.
    std::string caption = std::to_string(skinCount);
    caption += kCaptionSeparator;
    caption += statusText;
    return caption;
}

}  // namespace analysis
