#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Why the settings file could not be read or written, or a value in it not
// used: a kind and what it names (the file, the value). Its words come from
// the kind (settings_words.h): English for standard error and the logs,
// Korean for the windows.

#include <QString>
#include <QStringList>

#include <utility>

namespace settings {

enum class ProblemKind {
    // Reading. args: the file, then what the kind names.
    NotAFile,
    Unreadable,  // args: file, why (the C library's English)
    TooLarge,    // args: file, its bytes
    Damaged,
    // A value of it. args: the value, the file.
    UnknownJudge,
    UnknownHistory,
    UnknownWarnAfter,  // args: value, file, the most seconds
    UnknownEnds,
    UnknownStyle,
    UnknownQuiet,
    // A calibration looked up. args: the picture size, the file, the value.
    CalibrationDamaged,
    CalibrationOutOfRange,
    CalibratedAtOthers,  // args: the sizes it was calibrated at, the size asked for
    NotCalibrated,       // args: the size asked for
    // Writing. args: the file (FolderNotMade: the folder), then what the kind names.
    FolderNotMade,
    BeingWritten,  // args: file, the lock file
    DiskFull,
    QuotaUsed,
    ReadOnly,
    WriteProtected,
    NotWritten,           // args: file, why (English)
    MaybeWriteProtected,  // it failed, and the folder takes a file
    DidNotKeep,
    SizeOutOfRange,  // args: the size across, the picture size
};

// The enum's last kind, for the tables over every kind.
inline constexpr ProblemKind kLastProblemKind = ProblemKind::SizeOutOfRange;

struct Problem {
    explicit Problem(ProblemKind kind = ProblemKind::Damaged, QStringList args = {})
        : kind(kind), args(std::move(args)) {}
    ProblemKind kind;
    QStringList args;
    // A change was asked for and the file, unreadable, was left as it is.
    bool leftAsItIs = false;
};

}  // namespace settings
