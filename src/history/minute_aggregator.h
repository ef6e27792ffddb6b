#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Ticks and pauses turned into minute rows, by the clocks' rules:
//
// - How long: the steady clock (CLOCK_MONOTONIC), which stops while the
//   machine sleeps and never goes back. A tick counts the steady time since
//   the tick before it, at most kLongestTick (the first of a run counts
//   kTickInterval), so a suspended laptop or a stopped process leaves a gap,
//   never hours of one state.
// - Where: the wall clock's minute (UTC) at the tick, labelled once, when
//   its row opens, with the local day and hour then in effect; a later
//   change of time zone or daylight saving does not move minutes already
//   lived.
// - A wall clock set back opens a row for the earlier minute again: the
//   store adds it to what that minute holds. Each millisecond is counted
//   once, as it is lived, whatever the wall clock says.
//
// Pure logic: the clocks are read by the caller and passed in.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "history/history_state.h"

namespace history {

// Both clocks at one moment, in milliseconds.
struct ClockReading {
    std::int64_t wallMs = 0;    // since 1970-01-01 00:00 UTC
    std::int64_t steadyMs = 0;  // since an arbitrary start, never going back
};

// The local day and hour of a UTC minute, in the time zone in effect now.
using LocalLabeler = std::function<LocalLabel(std::int64_t minute)>;

inline constexpr std::int64_t kTickInterval = 100;  // ms, the sampling tick's
inline constexpr std::int64_t kLongestTick = 1000;  // ms a tick counts at most

class MinuteAggregator {
public:
    explicit MinuteAggregator(LocalLabeler labeler);

    // One sampling tick in `state`; `warningShown`: the warning appeared
    // anew on it. Returns the milliseconds it counted.
    std::int64_t tick(HistoryState state, bool warningShown, common::JudgeKind judge,
                      ClockReading now);
    // A stretch without ticks (paused, locked) from `from` to `to`: its
    // steady length, laid over the wall-clock minutes from `from` on. Ends
    // the run of ticks.
    void span(HistoryState state, ClockReading from, ClockReading to);
    // The next tick starts a new run (counts kTickInterval).
    void interrupt() { lastTick.reset(); }

    // The rows finished since the last call (the open one stays open).
    std::vector<MinuteRow> takeFinished();
    // All rows, the open one too.
    std::vector<MinuteRow> takeAll();
    // Drops everything not yet taken.
    void clear();

    // The row ticks go into now; null before the first.
    const MinuteRow* openRow() const { return open ? &*open : nullptr; }

private:
    MinuteRow& rowFor(std::int64_t minute);

    LocalLabeler labeler;
    std::optional<MinuteRow> open;
    std::vector<MinuteRow> finished;
    std::optional<std::int64_t> lastTick;  // steady ms of the run's last tick
};

// The UTC minute of a wall-clock reading (rounding down, also before 1970).
std::int64_t minuteOf(std::int64_t wallMs);

}  // namespace history
