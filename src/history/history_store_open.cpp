// The history's database opened: its folder and file checked and made as
// the user's own, its tables set up, a damaged file moved aside.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/file_descriptor.h"
#include "history/history_log.h"

namespace history {

namespace {

// minute: minutes since 1970 UTC; day, hour: local yyyymmdd and 0-23 as
// lived; judge: 0 skin, 1 face, NULL none.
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

bool isBusy(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}
}  // namespace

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
            const common::FileDescriptor made(
                ::open(QFile::encodeName(filePath).constData(),
                       O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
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
}  // namespace history
