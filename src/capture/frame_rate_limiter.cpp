#include "capture/frame_rate_limiter.h"

namespace capture {

FrameRateLimiter::Verdict FrameRateLimiter::decide(bool startsPicture,
                                                   std::optional<std::int64_t> timestampNs,
                                                   std::int64_t arrivalNs, bool live) {
    if (!startsPicture) {
        return {passingPicture_, 0};
    }
    picturesSeen_.fetch_add(1);

    const std::int64_t interval = interval_.load();
    const Clock clock = timestampNs ? Clock::Timestamps : Clock::Arrival;
    const std::int64_t now = timestampNs ? *timestampNs : arrivalNs;

    // Timestamps are exact, so only rounding needs room; arrival times
    // jitter, so a picture a little early still counts as on time.
    const std::int64_t slack = clock == Clock::Timestamps ? interval / 100 : interval / 4;
    bool pass = false;
    if (clock != clock_ || now < lastPassed_) {
        // The first picture, a change of clock, or time running backwards
        // (a new segment, a loop): start afresh.
        pass = true;
        due_ = now + interval;
    } else if (now + slack >= due_) {
        pass = true;
        // Keep an even pace, but after a gap longer than the interval
        // count from this picture, so no burst follows.
        due_ = now >= due_ + interval ? now + interval : due_ + interval;
    }
    if (pass) {
        clock_ = clock;
        lastPassed_ = now;
    }
    passingPicture_ = pass;
    const bool unpaced = clock == Clock::Arrival && !live;
    return {pass, !pass && unpaced ? interval / 10 : 0};
}

}  // namespace capture
