// The history's SQLite database: opened, written a minute at a time, read by day and hour.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_store.h"
#include "common/base_dirs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "history/history_log.h"

namespace history {

namespace {

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS minutes ("
    " minute INTEGER PRIMARY KEY, day INTEGER NOT NULL, hour INTEGER NOT NULL,"
    " fine_ms INTEGER NOT NULL DEFAULT 0, too_close_ms INTEGER NOT NULL DEFAULT 0,"
    " too_far_ms INTEGER NOT NULL DEFAULT 0, no_face_ms INTEGER NOT NULL DEFAULT 0,"
    " paused_ms INTEGER NOT NULL DEFAULT 0, no_camera_ms INTEGER NOT NULL DEFAULT 0,"
    " locked_ms INTEGER NOT NULL DEFAULT 0, warnings INTEGER NOT NULL DEFAULT 0,"
    " judge INTEGER)";

// Adds to a minute already there; its day and hour stay those it was first
// lived in.
const char* const kUpsert =
    "INSERT INTO minutes VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"
    " ON CONFLICT(minute) DO UPDATE SET"
    " fine_ms = fine_ms + excluded.fine_ms, too_close_ms = too_close_ms + excluded.too_close_ms,"
    " too_far_ms = too_far_ms + excluded.too_far_ms,"
    " no_face_ms = no_face_ms + excluded.no_face_ms,"
    " paused_ms = paused_ms + excluded.paused_ms,"
    " no_camera_ms = no_camera_ms + excluded.no_camera_ms,"
    " locked_ms = locked_ms + excluded.locked_ms, warnings = warnings + excluded.warnings,"
    " judge = coalesce(excluded.judge, judge)";

const char* const kSums =
    "sum(fine_ms), sum(too_close_ms), sum(too_far_ms), sum(no_face_ms), sum(paused_ms),"
    " sum(no_camera_ms), sum(locked_ms), sum(warnings), count(*)";

bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isBusy(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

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

HistoryStore::Outcome HistoryStore::open(bool forWriting, std::int64_t nowWallMs) {
    lastProblem.reset();
    upsert.reset();
    held.reset();
    connection.reset();
    writable = forWriting;
    if (forWriting) {
        const QString folder = QFileInfo(filePath).absolutePath();
        // Only its owner may read what is in it.
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder)) {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        if (!QFileInfo::exists(folder)) {
            lastProblem = Problem{ProblemKind::FolderNotMade, {folder}};
            return Outcome::Failed;
        }
        if (std::optional<Problem> problem = ownedProblem(folder, true)) {
            lastProblem = std::move(problem);
            return Outcome::Failed;
        }
    }
    // Never a pipe or a device (opening one would wait, or read without end).
    if (std::optional<Problem> problem = ownedProblem(filePath, forWriting)) {
        lastProblem = std::move(problem);
        return Outcome::Failed;
    }
    // Twice at most: a damaged file is moved aside once and a new one made.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (forWriting && !QFileInfo::exists(filePath)) {
            // Made here so that it, and its journals after it (SQLite gives
            // them its mode), are the owner's only.
            const int made = ::open(QFile::encodeName(filePath).constData(),
                                    O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (made >= 0) ::close(made);
        }
        sqlite3* opened = nullptr;
        const int flags =
            forWriting ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
        const int code = sqlite3_open_v2(QFile::encodeName(filePath).constData(), &opened,
                                         flags | SQLITE_OPEN_NOMUTEX, nullptr);
        connection.reset(opened);
        if (code != SQLITE_OK) return failure(code, ProblemKind::NotOpened);
        sqlite3_extended_result_codes(connection.get(), 1);
        sqlite3_busy_timeout(connection.get(), kBusyTimeoutMs);
        const Outcome prepared = prepare();
        if (prepared == Outcome::Done) {
            if (forWriting) return dropOld(nowWallMs);
            return Outcome::Done;
        }
        if (prepared == Outcome::Busy) {
            // Opened again on the next try.
            upsert.reset();
            held.reset();
            connection.reset();
        }
        if (!forWriting || !damageFound) return prepared;
        if (!moveAside()) return Outcome::Failed;
    }
    return Outcome::Failed;
}

// The connection set up; a damaged file sets damageFound.
std::optional<Problem> HistoryStore::ownedProblem(const QString& path, bool writing) const {
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) != 0) return {};  // absent: made as ours
    const bool isFile = path == filePath;
    const bool folder = S_ISDIR(info.st_mode);
    if (isFile ? !S_ISREG(info.st_mode) : !folder) {
        return Problem{isFile ? ProblemKind::NotAFile : ProblemKind::NotAFolder, {path}};
    }
    if (!writing) return {};
    if (info.st_uid != ::geteuid()) {
        return Problem{ProblemKind::OtherUsers, {path}};
    }
    // Ours, open to others: closed.
    if ((info.st_mode & 077) != 0 && ::chmod(name.constData(), folder ? 0700 : 0600) != 0) {
        return Problem{ProblemKind::OpenToOthers,
                       {path, QString::fromLocal8Bit(std::strerror(errno))}};
    }
    return {};
}

HistoryStore::Outcome HistoryStore::prepare() {
    damageFound = false;
    sqlite3* db = connection.get();
    auto step = [&](const char* sql) -> int {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    };
    int code = SQLITE_OK;
    if (writable) {
        // Durable at every commit: a commit a minute costs nothing.
        code = step("PRAGMA journal_mode=WAL");
        if (code == SQLITE_OK) code = step("PRAGMA synchronous=FULL");
        if (code == SQLITE_OK) code = step(kSchema);
    }
    // The whole file read through once: damage is found now, not later.
    if (code == SQLITE_OK) {
        sqlite3_stmt* raw = nullptr;
        code =
            sqlite3_prepare_v2(db, writable ? "PRAGMA quick_check" : "SELECT count(*) FROM minutes",
                               -1, &raw, nullptr);
        const Statement check(raw);
        if (code == SQLITE_OK) {
            code = sqlite3_step(raw);
            if (code == SQLITE_ROW) {
                code = SQLITE_OK;
                if (writable && QLatin1String(reinterpret_cast<const char*>(
                                    sqlite3_column_text(raw, 0))) != QLatin1String("ok")) {
                    code = SQLITE_CORRUPT;
                }
            }
        }
    }
    if (code == SQLITE_OK && writable) {
        seenForgets = forgets();
        held.reset();
        sqlite3_stmt* raw = nullptr;
        code = sqlite3_prepare_v3(db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        upsert.reset(raw);
    }
    if (code == SQLITE_OK) return Outcome::Done;
    if (isDamage(code)) {
        damageFound = true;
        upsert.reset();
        held.reset();
        connection.reset();
        lastProblem = Problem{ProblemKind::Damaged, {filePath}};
        return Outcome::Failed;
    }
    return failure(code, writable ? ProblemKind::NotWritten : ProblemKind::NotRead);
}

HistoryStore::Outcome HistoryStore::failure(int code, ProblemKind doing) {
    QString reason = connection ? QString::fromUtf8(sqlite3_errmsg(connection.get()))
                                : QString::fromUtf8(sqlite3_errstr(code));
    const int systemError = connection ? sqlite3_system_errno(connection.get()) : 0;
    qCDebug(lcHistory) << "sqlite:" << code << reason << "errno" << systemError;
    // SQLite tells a write that found no room as an I/O error.
    if ((code & 0xff) == SQLITE_FULL || systemError == ENOSPC || systemError == EDQUOT) {
        reason = QStringLiteral("the disk is full");
    }
    if (isBusy(code)) {
        lastProblem = Problem{ProblemKind::Locked, {filePath}};
        return Outcome::Busy;
    }
    // The running program goes on without it; the forget command is told
    // what to do instead.
    lastProblem = Problem{doing, {filePath, reason}};
    upsert.reset();
    held.reset();
    connection.reset();
    return Outcome::Failed;
}

bool HistoryStore::moveAside() {
    upsert.reset();
    held.reset();
    connection.reset();
    const QString aside = filePath + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(filePath, aside)) {
        lastProblem = Problem{ProblemKind::DamagedNotMoved, {filePath}};
        return false;
    }
    // Its journal belongs to it; the shared-memory index is rebuilt.
    QFile::rename(filePath + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(filePath + QStringLiteral("-shm"));
    qCDebug(lcHistory) << "damaged history moved to" << aside;
    movedTo = aside;
    return true;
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
