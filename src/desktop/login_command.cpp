// Which program, with which options, the start-at-login entry runs.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/login_command.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <unistd.h>

#include <climits>

namespace desktop {

namespace {

// Chooses the program the login entry starts, and says in words when it is not the running one.
// loginCommand() collects what belongs to this process and hands it to loginCommandFor(), where
// the first matching case decides. The path stays raw bytes until it has proved to be UTF-8, since
// the later steps work on QString. A result holds either a problem and no program, or a program,
// with a note when the running one was passed over.
const QString kProgramName = QStringLiteral("sitback");
// How many folders up a build folder's CMakeCache.txt is looked for.
constexpr int kBuildFolderDepth = 6;

// A program file that can be run, by its canonical path; empty otherwise.
QString runnableProgram(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable()) return {};
    return info.canonicalFilePath();
}

// The installed program: the first one on `searchPath`, then at
// `installLocation`; never one in a build folder, nor `running` itself.
QString installedProgram(const QString& running, const QByteArray& searchPath,
                         const QString& installLocation) {
    QStringList candidates;
    // Empty and relative folders are skipped, as their meaning depends on the current folder: of
    // "/usr/bin::bin" only "/usr/bin" gives a candidate.
    for (const QByteArray& folder : searchPath.split(':')) {
        if (folder.startsWith('/') && isUtf8(folder)) {
            candidates << QString::fromUtf8(folder) + QLatin1Char('/') + kProgramName;
        }
    }
    candidates << installLocation;
    for (const QString& candidate : candidates) {
        const QString program = runnableProgram(candidate);
        // `program` is already resolved here, so a link on PATH that leads into a build folder is
        // passed over too.
        if (!program.isEmpty() && program != running && !isInBuildFolder(program)) {
            // The name as found on PATH reads better than the resolved one
            // (/usr/bin/sitback, not wherever a link points).
            return QDir::cleanPath(candidate);
        }
    }
    return {};
}

}  // namespace

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder; without it hasError() would have nothing
    // to report. Being stateless, the decoder also counts a sequence cut off at the end as an
    // error.
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

QByteArray runningExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink() cuts a long path silently, so a result that fills the buffer may be incomplete
    // and is refused.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer) || buffer[0] != '/') {
        return {};
    }
    return QByteArray(buffer, length);
}

bool isInBuildFolder(const QString& program) {
    QDir folder = QFileInfo(program).absoluteDir();
    // The program's own folder is the first of the six: for /a/b/c/d/e/f/g/sitback the search ends
    // at /a/b and does not reach /a.
    for (int depth = 0; depth < kBuildFolderDepth; ++depth) {
        if (QFileInfo::exists(folder.filePath(QStringLiteral("CMakeCache.txt")))) return true;
        if (!folder.cdUp()) break;
    }
    return false;
}

LoginCommand loginCommandFor(const QByteArray& runningPath, const QStringList& options,
                             const QByteArray& searchPath, const QString& installLocation) {
    LoginCommand command;
    command.options = options;
    if (runningPath.isEmpty()) {
        command.problem = AutostartReason{AutostartKind::NoOwnPath};
        return command;
    }
    if (!isUtf8(runningPath)) {
        command.problem =
            AutostartReason{AutostartKind::PathNotUtf8, {QString::fromUtf8(runningPath)}};
        return command;
    }
    const QString running = QString::fromUtf8(runningPath);
    if (!isInBuildFolder(running)) {
        command.program = running;
        return command;
    }
    command.program = installedProgram(running, searchPath, installLocation);
    if (!command.program.isEmpty()) {
        command.note = LoginNote{LoginNoteKind::Installed, {command.program, running}};
        return command;
    }
    command.program = kProgramName;
    command.note = LoginNote{LoginNoteKind::FromPath, {kProgramName, running}};
    return command;
}

LoginCommand loginCommand(const QStringList& options) {
    // An unset PATH arrives as empty bytes, which leaves the install location as the one
    // candidate.
    return loginCommandFor(runningExecutablePath(), options, qgetenv("PATH"),
                           QStringLiteral(SITBACK_INSTALLED_PROGRAM));
}

}  // namespace desktop
