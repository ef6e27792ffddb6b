#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The distance judged from a skin count, and the title text.

#include <optional>
#include <string>
#include <string_view>

namespace analysis {

enum class DistanceState { Appropriate, TooClose, TooFar };

// Status texts and the caption separator, UTF-8.
inline constexpr std::string_view kAppropriateText = "적당합니다.";
inline constexpr std::string_view kTooCloseText = "가깝습니다.";
inline constexpr std::string_view kTooFarText = "너무멉니다.";
inline constexpr std::string_view kCaptionSeparator = " // 상태 : ";

struct DistanceJudgement {
    // Empty for the two threshold counts themselves (3000 and 4500), which
    // fall in none of the ranges; the status text is then empty as well.
    std::optional<DistanceState> state;
    std::string_view statusText;
};

DistanceJudgement JudgeDistance(int skinCount);

// "<count> // 상태 : <status text>", the count in plain decimal.
std::string FormatStatusCaption(int skinCount, std::string_view statusText);

}  // namespace analysis
