#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What the start-at-login entry runs: the installed program with the options
// of the run that asked for it.
//
// A run from a build folder (a folder with CMakeCache.txt at or above the
// program) does not put its own path into the entry: a build folder comes
// and goes, and the entry would start whatever was built last. It names the
// installed program instead: the first "sitback" on PATH outside any build
// folder, else the install location this program was built for, else the
// bare name, which the session looks up on PATH at login (and, through
// TryExec, skips until sitback is installed). The entry never carries
// --source: a launch description is for trying things out, not for every
// login. What the entry repeats of the running options is chosen by the
// caller (loginEntryOptions() in startup/command_line.h).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "desktop/autostart_words.h"

namespace desktop {

struct LoginCommand {
    // An absolute path, or a bare name looked up on PATH at login.
    QString program;
    // Between the program and --in-tray, e.g. {"--camera", "1", "--shared"}.
    QStringList options;
    // When `program` is not the running program: which one it is and why,
    // added to the message that the entry was written.
    std::optional<LoginNote> note;
    // When no entry can be written for this program: why, and what to do.
    std::optional<AutostartReason> problem;
};

// The command for the running program; `options` as they should be repeated.
LoginCommand loginCommand(const QStringList& options);

// The same for a program at `runningPath` (its bytes as the kernel has them),
// looking for an installed program on `searchPath` (a PATH value) and then
// at `installLocation`.
LoginCommand loginCommandFor(const QByteArray& runningPath, const QStringList& options,
                             const QByteArray& searchPath, const QString& installLocation);

// Whether `program` lies in a build folder: CMakeCache.txt in its folder or
// one above it.
bool isInBuildFolder(const QString& program);

// The running program's path, as the kernel knows it; empty when it cannot
// be found.
QByteArray runningExecutablePath();

// Whether `bytes` are valid UTF-8 (a desktop entry can hold nothing else).
bool isUtf8(const QByteArray& bytes);

}  // namespace desktop
