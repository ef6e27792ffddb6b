#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The history's database: $XDG_STATE_HOME/sitback/history.sqlite3
// (~/.local/state/sitback/ when unset or not absolute), SQLite in WAL mode,
// one row per minute, 90 days kept (dropped a few days at a time, and only
// while the clock agrees with the newest minute: a clock set wrong never
// empties it); the table is kSchema (history_store_open.cpp).
//
// Each write is one transaction, and adds to the minutes it names, never
// beyond a minute's 60 s: two programs writing at once (or a clock set
// back) count no time twice. A write after a forget (another program's
// --forget-history) drops the minute it brings, counted before. A crash or
// power loss loses at most the transaction under way. Calls block: use it
// off the UI thread.
//
// A damaged file is moved aside (history.sqlite3.damaged-TIME) and a new one
// started; a file locked beyond kBusyTimeoutMs is left alone and the write
// can be tried again; one that cannot be written (a read-only folder, a full
// disk) is left alone and the store gives up. Each is told once, by
// problem().

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "history/history_problem.h"
#include "history/history_state.h"
#include "history/history_words.h"
#include "history/sqlite_handles.h"

namespace history {

inline constexpr int kKeptDays = 90;
inline constexpr std::int64_t kMinutesPerDay = 24 * 60;
// The most days of old minutes one drop takes.
inline constexpr int kDroppedDaysAtOnce = 2;

// Minutes before the returned one are old, for a history that holds the
// minutes `oldest` to `newest` when the clock says `nowMinute`; `oldest`
// (nothing) when the clock does not agree with the history.
std::int64_t dropCutoff(std::int64_t nowMinute, std::int64_t oldest, std::int64_t newest);
inline constexpr int kBusyTimeoutMs = 2000;
inline constexpr std::int64_t kMinuteLengthMs = 60'000;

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
    // Drops the minutes older than kKeptDays before `nowWallMs`, when that
    // time agrees with the history (not before its newest minute, nor more
    // than kKeptDays after it), and kDroppedDaysAtOnce days of them at most.
    Outcome dropOld(std::int64_t nowWallMs);
    // Deletes every minute and gives the space back.
    Outcome forget();

    // Per-day sums for the local days `fromDay` to `toDay` (yyyymmdd),
    // looking only at minutes from `sinceMinute` on; days without minutes
    // are left out.
    std::vector<DayTotals> days(int fromDay, int toDay, std::int64_t sinceMinute);
    // Per-hour sums of one local day.
    std::array<Totals, 24> hours(int day, std::int64_t sinceMinute);

    // Why the last call did not do what it was asked; nothing when it did.
    // A file moved aside is told here too. problem() is its English words.
    std::optional<Problem> reason() const { return lastProblem; }
    QString problem() const { return lastProblem ? inEnglish(*lastProblem) : QString(); }

private:
    Outcome open(bool forWriting, std::int64_t nowWallMs);
    Outcome prepare();
    Outcome finishedOpen();
    // `doing`: NotOpened, NotRead, NotWritten or NotEmptied.
    Outcome failure(int code, ProblemKind doing);
    bool moveAside();
    // Why `path` (the file, or its folder) may not hold the history: not a
    // file (a folder), and for writing, another user's; nothing when it
    // may. One of ours open to others is closed first.
    std::optional<Problem> ownedProblem(const QString& path, bool writing) const;
    bool exec(const char* sql);
    std::int64_t heldMs(std::int64_t minute);
    int forgets();
    Problem movedAside() const;

    QString filePath;
    Connection connection;
    Statement upsert;
    Statement held;        // a minute's milliseconds so far
    int seenForgets = -1;  // forgets() when opened or last written
    std::optional<Problem> lastProblem;
    QString movedTo;  // where a damaged file went, once moved
    bool writable = false;
    bool damageFound = false;  // prepare() found the file damaged
};

}  // namespace history
