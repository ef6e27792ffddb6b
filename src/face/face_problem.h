#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Why the face judge cannot run: a kind and what it names (files, numbers,
// the package to install). Its words come from the kind: English for
// standard error and the logs, Korean for the windows.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace face {

enum class ProblemKind {
    NotInstalled,       // args: package
    ModuleFileDamaged,  // args: file, what the check found (English), package
    ModuleNotLoaded,    // args: file, the dynamic linker's words, package
    NotAModule,         // args: file, package
    WrongVersion,       // args: file, its version, the version needed, package
    LacksFunction,      // args: file, version, package
    ModelNotMade,       // args: the module's words, the model's package
    MarkUnremovable,    // args: mark, why (English), its folder
    EarlierStartEnded,  // args: package
    SlowLoad,           // args: seconds, package
    ProbeNoPipe,        // args: package
    ProbeTimedOut,      // args: seconds, package
    ProbeSignalled,     // args: signal number, its name, package
    ProbeExited,        // args: exit code, package
    NoAnswer,           // args: seconds, package
};

// The enum's last kind, for the tables over every kind.
inline constexpr ProblemKind kLastProblemKind = ProblemKind::NoAnswer;

struct Problem {
    explicit Problem(ProblemKind kind = ProblemKind::NotInstalled, QStringList args = {})
        : kind(kind), args(std::move(args)) {}
    ProblemKind kind;
    QStringList args;
};

// One line, naming what to do: "the face judge is not installed: ...".
QString inEnglish(const Problem& problem);
// Sentences for a window, naming what to install.
QString inKorean(const Problem& problem);

// As a probe process prints it, and back: one line of data, not words.
QByteArray toLine(const Problem& problem);
// Nothing when `line` is no problem toLine() made.
std::optional<Problem> fromLine(const QByteArray& line);

}  // namespace face
