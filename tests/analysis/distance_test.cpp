/*
 * Pins the two limits, 3000 and 4500, at which a count changes its distance state, and the bytes
 * of the caption made from a count. The judgement is checked by itself against a table of cases.
 * The caption test then passes JudgeDistance's own text to FormatStatusCaption, so a changed
 * status wording fails in both places.
 */
#include "analysis/distance.h"
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

namespace {

using analysis::DistanceState;
using analysis::FormatStatusCaption;
using analysis::JudgeDistance;

struct JudgementCase {
    int count;
    // Empty at exactly 3000 and 4500, which belong to neither neighbour: 2999 is too far, 3000 has
    // no state and 3001 is appropriate.
    std::optional<DistanceState> state;
    std::string_view text;
};

class JudgeDistanceTest : public ::testing::TestWithParam<JudgementCase> {};

TEST_P(JudgeDistanceTest, GivesStateAndStatusText) {
    const auto& c = GetParam();
    const auto judgement = JudgeDistance(c.count);
    EXPECT_EQ(judgement.state, c.state) << "count " << c.count;
    EXPECT_EQ(judgement.statusText, c.text) << "count " << c.count;
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, JudgeDistanceTest,
    ::testing::Values(JudgementCase{0, DistanceState::TooFar, "너무멉니다."},
                      JudgementCase{2999, DistanceState::TooFar, "너무멉니다."},
                      JudgementCase{3000, std::nullopt, ""},
                      JudgementCase{3001, DistanceState::Appropriate, "적당합니다."},
                      JudgementCase{4499, DistanceState::Appropriate, "적당합니다."},
                      JudgementCase{4500, std::nullopt, ""},
                      JudgementCase{4501, DistanceState::TooClose, "가깝습니다."},
                      JudgementCase{19200, DistanceState::TooClose, "가깝습니다."},
                      JudgementCase{-1, DistanceState::TooFar, "너무멉니다."}));

// Byte-exact UTF-8, so a wrong encoding or separator cannot slip through.
TEST(FormatStatusCaptionTest, ExactBytes) {
    // The last case has a count without a state: its status text is empty, yet the number and
    // separator stay, so the caption ends in the separator's trailing space.
    struct {
        int count;
        std::string expected;
    } const cases[] = {
        {3500,
         "3500 // \xEC\x83\x81\xED\x83\x9C : "
         "\xEC\xA0\x81\xEB\x8B\xB9\xED\x95\xA9\xEB\x8B\x88\xEB\x8B\xA4."},
        {120,
         "120 // \xEC\x83\x81\xED\x83\x9C : "
         "\xEB\x84\x88\xEB\xAC\xB4\xEB\xA9\x89\xEB\x8B\x88\xEB\x8B\xA4."},
        {-5,
         "-5 // \xEC\x83\x81\xED\x83\x9C : "
         "\xEB\x84\x88\xEB\xAC\xB4\xEB\xA9\x89\xEB\x8B\x88\xEB\x8B\xA4."},
        {3000, "3000 // \xEC\x83\x81\xED\x83\x9C : "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatStatusCaption(c.count, JudgeDistance(c.count).statusText), c.expected)
            << "count " << c.count;
    }
}

}  // namespace
