// What the stall rule waits for: the source's own frame interval.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/stall_rule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct IntervalCase {
    const char* name;
    const char* caps;
    // Zero when the caps give no usable rate.
    qint64 intervalMs;
};

void PrintTo(const IntervalCase& c, std::ostream* out) { *out << c.name; }

class NominalFrameIntervalTest : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(NominalFrameIntervalTest, FollowsTheFrameRate) {
    // GStreamer has to be initialised before caps can be parsed from a string.
    capture::gst::ensureInitialized();
    const capture::gst::CapsPtr caps{gst_caps_from_string(GetParam().caps)};
    // A misspelt caps string parses to null; stop here instead of passing that on.
    ASSERT_TRUE(caps);
    EXPECT_EQ(capture::nominalFrameIntervalMs(caps.get()), GetParam().intervalMs);
}

// The interval is 1000 * denominator / numerator: 1/3 gives 3000 ms. A rate of 1/200000 would give
// 200,000,000 ms and is held to a day, 86,400,000 ms. A rate of 0/1, which GStreamer uses for a
// variable rate, has no interval.
const IntervalCase kIntervalCases[] = {
    {"TenASecond", "video/x-raw,framerate=10/1", 100},
    {"OneEveryThreeSeconds", "video/x-raw,framerate=1/3", 3000},
    // Slower than one a minute: waited for, not dropped after 62 s.
    {"OneEveryNinetySeconds", "video/x-raw,framerate=1/90", 90000},
    {"AtMostADay", "video/x-raw,framerate=1/200000", 24 * 60 * 60 * 1000},
    {"NoRate", "video/x-raw,framerate=0/1", 0},
    {"RateNotGiven", "video/x-raw", 0},
};

INSTANTIATE_TEST_SUITE_P(Table, NominalFrameIntervalTest, ::testing::ValuesIn(kIntervalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
