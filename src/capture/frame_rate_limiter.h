#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Lets through at most one picture per interval, deciding as each buffer
// comes, before any decoding or scaling work is spent on it. Works for any
// stream: timestamped or not, any nominal frame rate (0/1 included).
//
// Pure logic: the caller says, per buffer, whether it starts a picture,
// its timestamp (when it has one), when it arrived, and whether the source
// is live. A compressed picture may come in several buffers (a file read in
// chunks); the buffers after its first share the first one's fate, so a
// picture is never cut.
//
// Surplus pictures are dropped. A source that is neither live nor
// timestamped may be read as fast as it can be (a folder of pictures in a
// loop), and dropping alone would let it spin: each of its dropped pictures
// also pauses the stream for a tenth of the interval. A network stream,
// which cannot be told apart from it, still keeps up with 90 pictures a
// second at the usual interval.
//
// decide() is called from one streaming thread; setIntervalNs() and
// picturesSeen() from any thread.

#include <atomic>
#include <cstdint>
#include <optional>

namespace capture {

class FrameRateLimiter {
public:
    explicit FrameRateLimiter(std::int64_t intervalNs = 100'000'000) : wantedInterval(intervalNs) {}

    void setIntervalNs(std::int64_t intervalNs) { wantedInterval.store(intervalNs); }
    std::int64_t intervalNs() const { return wantedInterval.load(); }

    struct Verdict {
        bool pass = true;
        std::int64_t pauseNs = 0;  // how long to hold the stream up
        bool operator==(const Verdict&) const = default;
    };

    Verdict decide(bool startsPicture, std::optional<std::int64_t> timestampNs,
                   std::int64_t arrivalNs, bool live);

    // Pictures that have come in so far, passed or not.
    int picturesSeen() const { return pictureCount.load(); }

private:
    enum class Clock { None, Timestamps, Arrival };

    std::atomic<std::int64_t> wantedInterval;
    std::atomic<int> pictureCount{0};
    // Streaming thread only.
    Clock pacingClock = Clock::None;
    std::int64_t lastPassed = 0;
    std::int64_t nextDue = 0;
    bool passingPicture = true;
};

}  // namespace capture
