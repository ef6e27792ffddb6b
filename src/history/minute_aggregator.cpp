// Ticks and pauses into minute rows: the steady clock for lengths, the wall clock for places.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/minute_aggregator.h"

#include <algorithm>
#include <utility>

namespace history {

namespace {
// Collects lived time into one row a minute. tick and span both add through rowFor, which keeps
// one row open and moves it to `finished` when the minute changes; the caller fetches rows with
// takeFinished, or with takeAll at the end. Rows not fetched exist only in memory.
constexpr std::int64_t kMinuteMs = 60'000;
}

std::int64_t minuteOf(std::int64_t wallMs) {
    return wallMs >= 0 ? wallMs / kMinuteMs : -((-wallMs + kMinuteMs - 1) / kMinuteMs);
}

MinuteAggregator::MinuteAggregator(LocalLabeler labeler) : labeler(std::move(labeler)) {}

// The reference holds until the next call, which may replace the open row.
MinuteRow& MinuteAggregator::rowFor(std::int64_t minute) {
    if (open && open->minute == minute) return *open;
    if (open) finished.push_back(*open);
    open = MinuteRow{};
    open->minute = minute;
    open->label = labeler(minute);
    return *open;
}

std::int64_t MinuteAggregator::tick(HistoryState state, bool warningShown, common::JudgeKind judge,
                                    ClockReading now) {
    const std::int64_t length =
        lastTick ? std::clamp<std::int64_t>(now.steadyMs - *lastTick, 0, kLongestTick)
                 : kTickInterval;
    lastTick = now.steadyMs;
    MinuteRow& row = rowFor(minuteOf(now.wallMs));
    row.in(state) += length;
    if (warningShown) ++row.warnings;
    row.judge = judge;
    return length;
}

void MinuteAggregator::span(HistoryState state, ClockReading from, ClockReading to) {
    lastTick.reset();
    std::int64_t left = std::max<std::int64_t>(0, to.steadyMs - from.steadyMs);
    std::int64_t at = from.wallMs;
    while (left > 0) {
        const std::int64_t minute = minuteOf(at);
        // Up to the minute's end and above zero, so the loop ends: 45 s from 0:01:30 puts 30 s in
        // minute 1 and 15 s in minute 2.
        const std::int64_t part = std::min(left, (minute + 1) * kMinuteMs - at);
        rowFor(minute).in(state) += part;
        left -= part;
        at += part;
    }
}

std::vector<MinuteRow> MinuteAggregator::takeFinished() { return std::exchange(finished, {}); }

std::vector<MinuteRow> MinuteAggregator::takeAll() {
    // exchange empties `open`, so the row cannot be handed out twice.
    if (open) finished.push_back(*std::exchange(open, std::nullopt));
    return takeFinished();
}

void MinuteAggregator::clear() {
    open.reset();
    finished.clear();
    lastTick.reset();
}

}  // namespace history
