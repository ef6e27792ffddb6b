// The history's database written a minute at a time, kept to 90 days, read
// by day and hour.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_store.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "common/base_dirs.h"
#include "history/history_log.h"

namespace history {

namespace {

const char* const kSums =
    "sum(fine_ms), sum(too_close_ms), sum(too_far_ms), sum(no_face_ms), sum(paused_ms),"
    " sum(no_camera_ms), sum(locked_ms), sum(warnings), count(*)";

// Sums columns first..first+8 of a row of kSums.
Totals totalsAt(sqlite3_stmt* statement, int first) {
    Totals totals;
    for (int i = 0; i < kStateCount; ++i) totals.ms[i] = sqlite3_column_int64(statement, first + i);
    totals.warnings = sqlite3_column_int64(statement, first + kStateCount);
    totals.minutes = sqlite3_column_int64(statement, first + kStateCount + 1);
    return totals;
}

}  // namespace

std::int64_t Totals::watchedMs() const {
    return in(HistoryState::Fine) + in(HistoryState::TooClose) + in(HistoryState::TooFar) +
           in(HistoryState::NoFace);
}

Totals& Totals::operator+=(const Totals& other) {
    for (int i = 0; i < kStateCount; ++i) ms[i] += other.ms[i];
    warnings += other.warnings;
    minutes += other.minutes;
    return *this;
}

QString HistoryStore::defaultPath() {
    // A relative XDG_STATE_HOME is ignored (without HOME, ~ is the root
    // folder, as Qt has it).
    QString state = common::stateHome();
    if (state.isEmpty()) state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/sitback/history.sqlite3");
}

HistoryStore::HistoryStore(QString path) : filePath(std::move(path)) {}

HistoryStore::Outcome HistoryStore::openForWriting(std::int64_t nowWallMs) {
    return open(true, nowWallMs);
}

HistoryStore::Outcome HistoryStore::openForReading() {
    lastProblem.reset();
    if (!QFileInfo::exists(filePath)) return Outcome::Failed;
    return open(false, 0);
}

bool HistoryStore::exec(const char* sql) {
    return sqlite3_exec(connection.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// What `row` may add to a minute that holds `heldMs` already: all of it
// while the minute stays within its 60 s, else its states scaled down to
// what is left of the minute (two programs on one history both counted it).
MinuteRow fittedInto(MinuteRow row, std::int64_t heldMs) {
    std::int64_t adds = 0;
    for (const std::int64_t ms : row.ms) adds += ms;
    const std::int64_t room = std::max<std::int64_t>(0, kMinuteLengthMs - heldMs);
    if (adds <= room) return row;
    for (std::int64_t& ms : row.ms) ms = ms * room / adds;
    return row;
}

// The milliseconds `minute` holds already, all states together.
std::int64_t HistoryStore::heldMs(std::int64_t minute) {
    if (!held) {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v3(connection.get(),
                           "SELECT fine_ms + too_close_ms + too_far_ms + no_face_ms + paused_ms +"
                           " no_camera_ms + locked_ms FROM minutes WHERE minute = ?1",
                           -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        held.reset(raw);
        if (!held) return 0;
    }
    sqlite3_stmt* statement = held.get();
    sqlite3_bind_int64(statement, 1, minute);
    const std::int64_t ms =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_reset(statement);
    return ms;
}

// The count of forgets the file has seen (its user_version); -1 if unread.
int HistoryStore::forgets() {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(connection.get(), "PRAGMA user_version", -1, &raw, nullptr) !=
        SQLITE_OK) {
        return -1;
    }
    const Statement statement(raw);
    return sqlite3_step(raw) == SQLITE_ROW ? sqlite3_column_int(raw, 0) : -1;
}

HistoryStore::Outcome HistoryStore::write(const std::vector<MinuteRow>& rows) {
    lastProblem.reset();
    if (!upsert) return Outcome::Failed;
    sqlite3* db = connection.get();
    int code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // Forgotten since the last write (by --forget-history, or the menu): what
    // is written now was counted, at least in part, before; it goes too.
    bool forgotten = false;
    if (code == SQLITE_OK) {
        const int now = forgets();
        forgotten = now != seenForgets;
        if (forgotten)
            qCDebug(lcHistory) << "forgotten meanwhile:" << rows.size() << "minutes dropped";
        seenForgets = now;
    }
    sqlite3_stmt* statement = upsert.get();
    for (const MinuteRow& given : rows) {
        if (code != SQLITE_OK || forgotten) break;
        const MinuteRow row = fittedInto(given, heldMs(given.minute));
        sqlite3_bind_int64(statement, 1, row.minute);
        sqlite3_bind_int(statement, 2, row.label.day);
        sqlite3_bind_int(statement, 3, row.label.hour);
        for (int i = 0; i < kStateCount; ++i) sqlite3_bind_int64(statement, 4 + i, row.ms[i]);
        sqlite3_bind_int(statement, 4 + kStateCount, row.warnings);
        if (row.judge) {
            sqlite3_bind_int(statement, 5 + kStateCount, static_cast<int>(*row.judge));
        } else {
            sqlite3_bind_null(statement, 5 + kStateCount);
        }
        code = sqlite3_step(statement);
        if (code == SQLITE_DONE) code = SQLITE_OK;
        sqlite3_reset(statement);
    }
    if (code == SQLITE_OK) code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) return Outcome::Done;
    if (!sqlite3_get_autocommit(db)) exec("ROLLBACK");
    if (isDamage(code)) {
        // Damaged while running: set aside, and these minutes into a new one.
        if (!moveAside()) return Outcome::Failed;
        const Outcome reopened = open(true, 0);
        if (reopened != Outcome::Done) return reopened;
        const Outcome again = write(rows);
        if (again == Outcome::Done) lastProblem = movedAside();
        return again;
    }
    return failure(code, ProblemKind::NotWritten);
}

Problem HistoryStore::movedAside() const {
    return Problem{ProblemKind::MovedAside, {filePath, movedTo}};
}

HistoryStore::Outcome HistoryStore::dropOld(std::int64_t nowWallMs) {
    sqlite3* db = connection.get();
    std::int64_t oldest = 0;
    std::int64_t newest = 0;
    {
        sqlite3_stmt* raw = nullptr;
        int code = sqlite3_prepare_v2(db, "SELECT min(minute), max(minute) FROM minutes", -1, &raw,
                                      nullptr);
        const Statement span(raw);
        if (code == SQLITE_OK) code = sqlite3_step(raw);
        if (code != SQLITE_ROW) return failure(code, ProblemKind::NotWritten);
        if (sqlite3_column_type(raw, 0) == SQLITE_NULL) return finishedOpen();
        oldest = sqlite3_column_int64(raw, 0);
        newest = sqlite3_column_int64(raw, 1);
    }
    const std::int64_t cutoff = dropCutoff(nowWallMs / 60'000, oldest, newest);
    if (cutoff <= oldest) {
        if (nowWallMs / 60'000 < newest ||
            nowWallMs / 60'000 - newest > kKeptDays * kMinutesPerDay) {
            qCDebug(lcHistory) << "the clock does not agree with the history's newest minute"
                               << newest << "; nothing dropped";
        }
        return finishedOpen();
    }
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db, "DELETE FROM minutes WHERE minute < ?1", -1, &raw, nullptr);
    const Statement statement(raw);
    if (code == SQLITE_OK) {
        sqlite3_bind_int64(raw, 1, cutoff);
        code = sqlite3_step(raw);
    }
    if (code == SQLITE_DONE) return finishedOpen();
    return failure(code, ProblemKind::NotWritten);
}

HistoryStore::Outcome HistoryStore::finishedOpen() {
    if (!movedTo.isEmpty()) lastProblem = movedAside();
    return Outcome::Done;
}

std::int64_t dropCutoff(std::int64_t nowMinute, std::int64_t oldest, std::int64_t newest) {
    // A clock behind the newest minute, or so far ahead of it that all would
    // go (a machine that starts with a wrong clock, before time sync): the
    // clock is not believed, and everything kept.
    if (nowMinute < newest || nowMinute - newest > kKeptDays * kMinutesPerDay) return oldest;
    // At most a few days at once, from the oldest on: a clock that stays
    // wrong for several starts costs those days, never the whole history.
    return std::min(nowMinute - kKeptDays * kMinutesPerDay,
                    oldest + kDroppedDaysAtOnce * kMinutesPerDay);
}

HistoryStore::Outcome HistoryStore::forget() {
    lastProblem.reset();
    sqlite3* db = connection.get();
    // Counted, so that a program writing this history meanwhile drops the
    // minute it has under way, part of which is from before.
    const QByteArray counted =
        QByteArrayLiteral("PRAGMA user_version = ") + QByteArray::number(forgets() + 1);
    int code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) code = sqlite3_exec(db, counted.constData(), nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_exec(db, "DELETE FROM minutes", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) code = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK && !sqlite3_get_autocommit(db)) exec("ROLLBACK");
    // The deleted rows gone from the file and its journal too.
    if (code == SQLITE_OK) code = sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) {
        code = sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    if (code == SQLITE_OK) return Outcome::Done;
    return failure(code, ProblemKind::NotEmptied);
}

std::vector<DayTotals> HistoryStore::days(int fromDay, int toDay, std::int64_t sinceMinute) {
    std::vector<DayTotals> result;
    if (!connection) return result;
    const QByteArray sql = QByteArrayLiteral("SELECT day, ") + kSums +
                           " FROM minutes WHERE minute >= ?1 AND day BETWEEN ?2 AND ?3"
                           " GROUP BY day ORDER BY day";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(connection.get(), sql.constData(), -1, &raw, nullptr) != SQLITE_OK) {
        return result;
    }
    const Statement statement(raw);
    sqlite3_bind_int64(raw, 1, sinceMinute);
    sqlite3_bind_int(raw, 2, fromDay);
    sqlite3_bind_int(raw, 3, toDay);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        result.push_back({sqlite3_column_int(raw, 0), totalsAt(raw, 1)});
    }
    return result;
}

std::array<Totals, 24> HistoryStore::hours(int day, std::int64_t sinceMinute) {
    std::array<Totals, 24> result{};
    if (!connection) return result;
    const QByteArray sql = QByteArrayLiteral("SELECT hour, ") + kSums +
                           " FROM minutes WHERE minute >= ?1 AND day = ?2 GROUP BY hour";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(connection.get(), sql.constData(), -1, &raw, nullptr) != SQLITE_OK) {
        return result;
    }
    const Statement statement(raw);
    sqlite3_bind_int64(raw, 1, sinceMinute);
    sqlite3_bind_int(raw, 2, day);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        const int hour = sqlite3_column_int(raw, 0);
        if (hour >= 0 && hour < 24) result[hour] = totalsAt(raw, 1);
    }
    return result;
}

}  // namespace history
