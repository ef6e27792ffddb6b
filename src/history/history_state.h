#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What the history keeps of one minute: the time spent in each state, the
// warnings shown and the judge in use. Never a picture or a count.

#include "common/judge_kind.h"

#include <array>
#include <cstdint>
#include <optional>

namespace history {

// What a moment of watching (or not watching) was.
enum class HistoryState {
    Fine,      // judged at a good distance
    TooClose,  // judged too close
    TooFar,    // judged too far
    NoFace,    // the face judge saw no face
    Paused,    // watching paused from the menu
    NoCamera,  // watching, but no video came
    Locked,    // the screen was locked
};
inline constexpr int kStateCount = 7;

// The local calendar day (yyyymmdd, e.g. 20270102) and hour (0-23) in which
// a minute was lived, in the time zone in effect then.
struct LocalLabel {
    int day = 0;
    int hour = 0;
    bool operator==(const LocalLabel&) const = default;
};

// One minute of history.
struct MinuteRow {
    std::int64_t minute = 0;  // minutes since 1970-01-01 00:00 UTC
    LocalLabel label;
    std::array<std::int64_t, kStateCount> ms{};  // milliseconds in each HistoryState
    int warnings = 0;                            // warnings shown anew
    std::optional<common::JudgeKind> judge;      // empty: no tick judged

    std::int64_t& in(HistoryState state) { return ms[static_cast<int>(state)]; }
    std::int64_t in(HistoryState state) const { return ms[static_cast<int>(state)]; }
    bool operator==(const MinuteRow&) const = default;
};

}  // namespace history
