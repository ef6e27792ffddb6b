#include "capture/frame_rate_limiter.h"
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using capture::FrameRateLimiter;

constexpr std::int64_t kMs = 1'000'000;

// One buffer as the limiter sees it; times in nanoseconds.
struct Buffer {
    bool startsPicture;
    std::optional<std::int64_t> timestamp;
    std::int64_t arrival;
};

Buffer stamped(double ms) {
    return {true, static_cast<std::int64_t>(ms * kMs), static_cast<std::int64_t>(ms * kMs)};
}
Buffer unstamped(double ms) { return {true, std::nullopt, static_cast<std::int64_t>(ms * kMs)}; }
Buffer chunk() { return {false, std::nullopt, 0}; }

std::vector<Buffer> everyMs(double first, double step, int n) {
    std::vector<Buffer> buffers;
    for (int i = 0; i < n; ++i) buffers.push_back(stamped(first + i * step));
    return buffers;
}

struct Case {
    const char* name;
    int intervalMs;
    std::vector<Buffer> buffers;
    const char* expected;  // per buffer: 'P' passed, '.' dropped
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FrameRateLimiterTest : public ::testing::TestWithParam<Case> {};

TEST_P(FrameRateLimiterTest, PassesAtMostOnePictureEachInterval) {
    const Case& c = GetParam();
    FrameRateLimiter limiter(c.intervalMs * kMs);
    std::string outcome;
    for (const Buffer& b : c.buffers) {
        outcome += limiter.decide(b.startsPicture, b.timestamp, b.arrival, true).pass ? 'P' : '.';
    }
    EXPECT_EQ(outcome, c.expected);
}

const Case kCases[] = {
    // 33.3 ms apart: every third exactly, not one in four.
    {"ThirtyFpsKeepsEveryThird", 100, everyMs(0, 1000.0 / 30, 10), "P..P..P..P"},
    // 66.7 ms apart cannot be even: two of every three, ten a second.
    {"FifteenFpsAveragesTen", 100, everyMs(0, 1000.0 / 15, 7), "P.PP.PP"},
    {"SlowSourceLosesNothing", 100, everyMs(0, 3000, 4), "PPPP"},
    // After a gap the pace starts from the picture that ended it: no burst.
    {"NoBurstAfterAGap",
     100,
     {stamped(0), stamped(3000), stamped(3033), stamped(3066), stamped(3100)},
     "PP..P"},
    // A still picture (nominal rate 0/1) is one picture: it passes.
    {"StillPicture", 100, {stamped(0)}, "P"},
    // Without timestamps the arrival clock of a live source counts, with
    // room for jitter.
    {"UntimestampedJitteryTenFps",
     100,
     {unstamped(0), unstamped(98), unstamped(203), unstamped(297), unstamped(401)},
     "PPPPP"},
    {"UntimestampedThirtyFps",
     100,
     {unstamped(0), unstamped(33), unstamped(67), unstamped(100), unstamped(133), unstamped(167),
      unstamped(200)},
     "P..P..P"},
    // A loop or a new segment: time runs backwards and counting starts over.
    {"TimestampsGoingBackStartAfresh",
     100,
     {stamped(0), stamped(50), stamped(100), stamped(10), stamped(60), stamped(110)},
     "P.PP.P"},
    // A picture read in chunks is passed or dropped whole.
    {"ChunksShareTheirPicturesFate",
     100,
     {stamped(0), chunk(), chunk(), stamped(33), chunk(), stamped(100), chunk()},
     "PPP..PP"},
    {"QuarterSecondInterval", 250, everyMs(0, 1000.0 / 30, 16), "P.......P......P"},
};

INSTANTIATE_TEST_SUITE_P(Table, FrameRateLimiterTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameRateLimiter, CountsPicturesNotChunks) {
    FrameRateLimiter limiter(100 * kMs);
    for (const Buffer& b : {stamped(0), chunk(), chunk(), stamped(10), chunk(), stamped(200)}) {
        limiter.decide(b.startsPicture, b.timestamp, b.arrival, true);
    }
    EXPECT_EQ(limiter.picturesSeen(), 3);
}

TEST(FrameRateLimiter, IntervalChangesTakeEffectAtOnce) {
    FrameRateLimiter limiter(100 * kMs);
    std::string outcome;
    for (const Buffer& b : everyMs(0, 50, 4)) {
        outcome += limiter.decide(b.startsPicture, b.timestamp, b.arrival, true).pass ? 'P' : '.';
    }
    limiter.setIntervalNs(50 * kMs);
    for (const Buffer& b : everyMs(200, 50, 3)) {
        outcome += limiter.decide(b.startsPicture, b.timestamp, b.arrival, true).pass ? 'P' : '.';
    }
    EXPECT_EQ(outcome, "P.P.PPP");
}

// A source that is neither live nor timestamped is dropped from like a
// live one, but each dropped picture also pauses it briefly, so one that is
// read as fast as it can be does not spin.
TEST(FrameRateLimiter, PausesAnUnpacedSourceOnEachDrop) {
    FrameRateLimiter limiter(100 * kMs);
    using Verdict = FrameRateLimiter::Verdict;
    EXPECT_EQ(limiter.decide(true, std::nullopt, 0, false), (Verdict{true, 0}));
    EXPECT_EQ(limiter.decide(true, std::nullopt, 1 * kMs, false), (Verdict{false, 10 * kMs}));
    EXPECT_EQ(limiter.decide(false, std::nullopt, 2 * kMs, false), (Verdict{false, 0}));
    EXPECT_EQ(limiter.decide(true, std::nullopt, 100 * kMs, false), (Verdict{true, 0}));
    // Live, or timestamped: no pause.
    EXPECT_EQ(limiter.decide(true, std::nullopt, 101 * kMs, true), (Verdict{false, 0}));
    EXPECT_EQ(limiter.decide(true, 150 * kMs, 102 * kMs, false), (Verdict{true, 0}));
    EXPECT_EQ(limiter.decide(true, 160 * kMs, 103 * kMs, false), (Verdict{false, 0}));
}

}  // namespace
