#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Why the history cannot be kept or read: a kind and what it names (the
// file, SQLite's English words). Its words come from the kind
// (history_words.h): English for standard error, Korean for the windows.

#include <QString>
#include <QStringList>

#include <utility>

namespace history {

enum class ProblemKind {
    FolderNotMade,    // args: the folder
    NotAFile,         // args: the path
    NotAFolder,       // args: the path
    OtherUsers,       // args: the path, another user's
    OpenToOthers,     // args: the path, why it cannot be closed (English)
    Damaged,          // args: the file
    DamagedNotMoved,  // args: the file
    MovedAside,       // args: the file, where it went
    Locked,           // args: the file
    NotOpened,        // args: the file, why (English)
    NotRead,          // args: the file, why (English)
    NotWritten,       // args: the file, why (English)
    NotEmptied,       // args: the file, why (English)
};

// The enum's last kind, for the tables over every kind.
inline constexpr ProblemKind kLastProblemKind = ProblemKind::NotEmptied;

struct Problem {
    explicit Problem(ProblemKind kind = ProblemKind::NotOpened, QStringList args = {})
        : kind(kind), args(std::move(args)) {}
    ProblemKind kind;
    QStringList args;
};

}  // namespace history
