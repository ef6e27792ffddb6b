// Frames dropped beyond the rate the preview samples.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/frame_rate_limiter.h"

namespace capture {

FrameRateLimiter::Verdict FrameRateLimiter::decide(bool startsPicture,
                                                   std::optional<std::int64_t> timestampNs,
                                                   std::int64_t arrivalNs, bool live) {
    if (!startsPicture) {
        return {passingPicture, 0};
    }
    pictureCount.fetch_add(1);

    const std::int64_t interval = wantedInterval.load();
    const Clock clock = timestampNs ? Clock::Timestamps : Clock::Arrival;
    const std::int64_t now = timestampNs ? *timestampNs : arrivalNs;

    // Timestamps are exact, so only rounding needs room; arrival times
    // jitter, so a picture a little early still counts as on time.
    const std::int64_t slack = clock == Clock::Timestamps ? interval / 100 : interval / 4;
    bool pass = false;
    if (clock != pacingClock || now < lastPassed) {
        // The first picture, a change of clock, or time running backwards
        // (a new segment, a loop): start afresh.
        pass = true;
        nextDue = now + interval;
    } else if (now + slack >= nextDue) {
        pass = true;
        // Keep an even pace, but after a gap longer than the interval
        // count from this picture, so no burst follows.
        nextDue = now >= nextDue + interval ? now + interval : nextDue + interval;
    }
    if (pass) {
        pacingClock = clock;
        lastPassed = now;
    }
    passingPicture = pass;
    const bool unpaced = clock == Clock::Arrival && !live;
    return {pass, !pass && unpaced ? interval / 10 : 0};
}

}  // namespace capture
