// The single instance's folder, its lock file, and which file a name is.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/instance_files.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "desktop/desktop_log.h"

namespace desktop {

namespace instance_files {

namespace {

FileIdentity identity(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_uid, S_ISREG(info.st_mode)};
}

// A folder of ours that nobody else may enter.
bool isPrivateFolder(const QByteArray& path) {
    struct stat info = {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// A folder in which no one else can replace our entries: ours or root's,
// and, where others may write in it, with the sticky bit (as /tmp has).
bool isSafeParent(const QByteArray& path) {
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != 0 && info.st_uid != ::getuid()) return false;
    return (info.st_mode & 022) == 0 || (info.st_mode & S_ISVTX) != 0;
}

}  // namespace

QString runtimeDirectory() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (isPrivateFolder(runtime)) return QString::fromLocal8Bit(runtime);
        qCDebug(lcDesktop) << "single instance: XDG_RUNTIME_DIR" << runtime
                           << "is not a private folder of ours";
    }
    const QByteArray temporary = QFile::encodeName(QDir::tempPath());
    if (!isSafeParent(temporary)) {
        qCDebug(lcDesktop) << "single instance:" << temporary
                           << "lets others replace what is in it";
        return {};
    }
    const QByteArray own = temporary + "/sitback-" + QByteArray::number(::getuid());
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        qCDebug(lcDesktop) << "single instance: cannot create" << own << "-"
                           << std::strerror(errno);
        return {};
    }
    if (!isPrivateFolder(own)) {
        qCDebug(lcDesktop) << "single instance:" << own << "is not a private folder of ours";
        return {};
    }
    return QFile::decodeName(own);
}

std::optional<FileIdentity> identityOf(const QByteArray& path) {
    struct stat info = {};
    if (::lstat(path.constData(), &info) != 0) return std::nullopt;
    return identity(info);
}

common::FileDescriptor openLockFile(const QByteArray& path) {
    return common::FileDescriptor(
        ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
}

bool isOurLockFile(const common::FileDescriptor& lock, const QByteArray& path) {
    struct stat info = {};
    if (!lock.isOpen() || ::fstat(lock.get(), &info) != 0) return false;
    const FileIdentity opened = identity(info);
    if (!opened.plainFile || opened.owner != ::getuid()) return false;
    const std::optional<FileIdentity> named = identityOf(path);
    return named && named->isSameFile(opened);
}

}  // namespace instance_files

}  // namespace desktop
