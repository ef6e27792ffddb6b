#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The history's database: $XDG_STATE_HOME/sitback/history.sqlite3
// (~/.local/state/sitback/ when unset or not absolute), SQLite in WAL mode,
// one row per minute, 90 days kept.
//
//   minutes(minute INTEGER PRIMARY KEY,  -- minutes since 1970 UTC
//           day INTEGER, hour INTEGER,   -- local yyyymmdd and 0-23 as lived
//           fine_ms, too_close_ms, too_far_ms, no_face_ms,
//           paused_ms, no_camera_ms, locked_ms, warnings INTEGER,
//           judge INTEGER)               -- 0 skin, 1 face, NULL none
//
// Each write is one transaction, and adds to the minutes it names, so two
// programs writing at once (or a clock set back) lose nothing and count
// nothing twice. A crash or power loss loses at most the transaction under
// way. Calls block: use it off the UI thread.
//
// Faults: a damaged file is moved aside (history.sqlite3.damaged-TIME) and a
// new one started; a file locked beyond kBusyTimeoutMs is left alone and the
// write can be tried again; one that cannot be written (a read-only folder,
// a full disk) is left alone and the store gives up. Each is told once, in
// words, by problem().

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "history/history_state.h"
#include "history/sqlite_handles.h"

namespace history {

inline constexpr int kKeptDays = 90;
inline constexpr int kBusyTimeoutMs = 2000;

// Sums over some minutes.
struct Totals {
    std::array<std::int64_t, kStateCount> ms{};
    std::int64_t warnings = 0;
    std::int64_t minutes = 0;  // rows summed

    std::int64_t in(HistoryState state) const { return ms[static_cast<int>(state)]; }
    // Time judged: fine, too close, too far or no face.
    std::int64_t watchedMs() const;
    Totals& operator+=(const Totals& other);
};

struct DayTotals {
    int day = 0;  // yyyymmdd
    Totals totals;
};

class HistoryStore {
public:
    static QString defaultPath();
    explicit HistoryStore(QString path = defaultPath());
    QString path() const { return filePath; }

    enum class Outcome {
        Done,
        Busy,    // locked by another program beyond the busy timeout: try again later
        Failed,  // cannot be used (see problem()); the store has given up
    };

    // Opens (creating the folder and file) for writing, moving a damaged
    // file aside; drops minutes older than kKeptDays before `nowWallMs`.
    Outcome openForWriting(std::int64_t nowWallMs);
    // Opens an existing file to read; Failed when it is absent (problem()
    // empty) or cannot be read.
    Outcome openForReading();
    bool isOpen() const { return connection != nullptr; }

    // One transaction adding `rows`.
    Outcome write(const std::vector<MinuteRow>& rows);
    // Drops the minutes older than kKeptDays before `nowWallMs`.
    Outcome dropOld(std::int64_t nowWallMs);
    // Deletes every minute and gives the space back.
    Outcome forget();

    // Per-day sums for the local days `fromDay` to `toDay` (yyyymmdd),
    // looking only at minutes from `sinceMinute` on; days without minutes
    // are left out.
    std::vector<DayTotals> days(int fromDay, int toDay, std::int64_t sinceMinute);
    // Per-hour sums of one local day.
    std::array<Totals, 24> hours(int day, std::int64_t sinceMinute);

    // Why the last call did not do what it was asked, in words for the
    // user; empty when it did. A file moved aside is told here too.
    QString problem() const { return lastProblem; }

private:
    Outcome open(bool forWriting, std::int64_t nowWallMs);
    Outcome prepare();
    Outcome failure(int code, const QString& doing);
    bool moveAside();
    bool exec(const char* sql);
    QString damagedText() const;

    QString filePath;
    Connection connection;
    Statement upsert;
    QString lastProblem;
    QString movedTo;  // where a damaged file went, once moved
    bool writable = false;
    bool damageFound = false;  // prepare() found the file damaged
};

}  // namespace history
