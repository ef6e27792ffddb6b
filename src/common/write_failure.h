#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Why a file could not be written in a folder, found by trying: a full disk,
// a used-up quota, a read-only file system and a write-protected folder all
// look alike to QSettings and QSaveFile ("cannot write"), and each wants the
// person to do something else.

#include <QString>

#include <optional>

namespace common {

enum class WriteCause {
    DiskFull,
    QuotaUsed,
    ReadOnly,
    WriteProtected,
    Other,  // the C library's words say which
};

struct WriteFailure {
    WriteCause cause = WriteCause::Other;
    QString system;  // Other's: the C library's words
};

// What stops writing in `folder`; nothing when a small file can be written
// there and kept (the cause is then elsewhere). Writes, syncs and removes
// a small file of its own there: off the UI thread.
std::optional<WriteFailure> whyFolderIsNotWritable(const QString& folder);

}  // namespace common
