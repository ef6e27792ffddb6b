// The marks of module loads under way, and the one a dead process left.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/module_load_mark.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "common/base_dirs.h"
#include "face/face_log.h"

namespace face {

namespace {

const QString kPrefix = QStringLiteral("face-module-load-");

// The marks of this process still present: a normal exit while a load runs
// (its thread let go) removes them, since that load did not die.
std::mutex marksMutex;
// Never destroyed: the exit handler below runs after the destructors of
// statics made after it was registered.
std::set<std::string>& liveMarks() {
    static auto* const marks = new std::set<std::string>;
    return *marks;
}

void removeLiveMarks() {
    const std::lock_guard lock(marksMutex);
    for (const std::string& mark : liveMarks()) ::unlink(mark.c_str());
    liveMarks().clear();
}

bool isRunning(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

QString defaultLoadMarkFolder() {
    const QString state = common::stateHome();
    return state.isEmpty() ? QString() : state + QStringLiteral("/sitback");
}

ModuleLoadMark::ModuleLoadMark(const QString& folder) {
    if (folder.isEmpty()) return;
    static std::atomic<unsigned> serial{0};
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(removeLiveMarks); });
    if (!QDir().mkpath(folder)) {
        qCDebug(lcFace) << "no load mark: the folder" << folder << "cannot be made";
        return;
    }
    const QByteArray name = QFile::encodeName(
        QDir(folder).filePath(kPrefix + QStringLiteral("%1-%2").arg(::getpid()).arg(serial++)));
    // Never through a link, never over something there.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCDebug(lcFace) << "no load mark:" << name << std::strerror(errno);
        return;
    }
    ::close(fd);
    path = name;
    const std::lock_guard lock(marksMutex);
    liveMarks().insert(path.toStdString());
}

ModuleLoadMark::~ModuleLoadMark() {
    if (path.isEmpty()) return;
    if (::unlink(path.constData()) != 0) {
        qCDebug(lcFace) << "the load mark" << path << "cannot be removed:" << std::strerror(errno);
    }
    const std::lock_guard lock(marksMutex);
    liveMarks().erase(path.toStdString());
}

void keepMarksAtExit() {
    const std::lock_guard lock(marksMutex);
    liveMarks().clear();
}

UnfinishedLoad takeUnfinishedLoad(const QString& folder) {
    UnfinishedLoad unfinished;
    if (folder.isEmpty()) return unfinished;
    const QStringList marks =
        QDir(folder).entryList({kPrefix + QLatin1Char('*')}, QDir::Files | QDir::System);
    for (const QString& mark : marks) {
        bool isNumber = false;
        const pid_t pid = mark.mid(kPrefix.size()).section(QLatin1Char('-'), 0, 0).toInt(&isNumber);
        if (isNumber && pid > 0 && isRunning(pid)) continue;
        qCDebug(lcFace) << "a load of the face module never came back:" << mark;
        unfinished.found = true;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(mark));
        if (::unlink(path.constData()) != 0 && errno != ENOENT) {
            unfinished.unremovable = QFile::decodeName(path);
            unfinished.why = QString::fromLocal8Bit(std::strerror(errno));
        }
    }
    return unfinished;
}

}  // namespace face
