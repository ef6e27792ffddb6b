// A window fitted into its screen's available area.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/screen_fit.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    const char* name;
    QRect wanted;
    QRect area;
    QRect fitted;
};

class ScreenFit : public testing::TestWithParam<FitCase> {};

TEST_P(ScreenFit, KeepsWhatFitsAndCutsWhatDoesNot) {
    const FitCase& c = GetParam();
    const QRect fitted = common::fitIntoArea(c.wanted, c.area);
    EXPECT_EQ(fitted, c.fitted);
    // Framed, it lies in the area whenever the area can hold a frame.
    EXPECT_TRUE(c.area.contains(fitted.marginsAdded(common::kUsualFrame)));
}

// The main window's design, 862 x 613 at (192, 145), on screens in logical
// pixels: 1366 x 768 at scale 1, 1.5 and 2, and 1920 x 1080 at 1 and 2, a
// panel of 26 at the bottom.
INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenFit,
    testing::Values(
        FitCase{"large_screen_keeps_all",
                {192, 145, 862, 613},
                {0, 0, 1920, 1054},
                {192, 145, 862, 613}},
        FitCase{"small_screen_moves_it_up",
                {192, 145, 862, 613},
                {0, 0, 1366, 742},
                {192, 125, 862, 613}},
        FitCase{"scale_1_5_cuts_the_height",
                {192, 145, 862, 613},
                {0, 0, 911, 495},
                {45, 23, 862, 468}},
        FitCase{"scale_2_cuts_both", {192, 145, 862, 613}, {0, 0, 683, 371}, {4, 23, 675, 344}},
        FitCase{
            "large_screen_at_scale_2", {192, 145, 862, 613}, {0, 0, 960, 527}, {94, 23, 862, 500}},
        FitCase{"second_screen_to_the_right",
                {1500, 100, 862, 613},
                {1366, 0, 1024, 600},
                {1500, 23, 862, 573}},
        FitCase{"panel_at_the_top", {192, 0, 400, 300}, {0, 30, 1366, 738}, {192, 53, 400, 300}}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(ScreenFitEdges, AnAreaTooSmallForAFrameLeavesTheWindowAsItWas) {
    EXPECT_EQ(common::fitIntoArea({10, 10, 100, 100}, {0, 0, 6, 20}), QRect(10, 10, 100, 100));
}

}  // namespace
