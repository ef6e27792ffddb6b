// The settings' change lock: an flock() on a plain file of its own, mended when odd.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/change_lock.h"

#include <QDeadlineTimer>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "settings/settings_log.h"

namespace settings {

namespace {
// Between tries while another process holds the lock.
constexpr int kRetryMs = 20;
}  // namespace

ChangeLock::ChangeLock(const QString& path, int waitMs) {
    const QByteArray name = QFile::encodeName(path);
    if (!open(name)) {
        // Something else in its place (a pipe, a device, a link, a
        // folder): removed, and a plain file made instead, once.
        struct stat info {};
        if (::lstat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
            qCDebug(lcSettings) << "the change lock" << path << "is not a plain file; replaced";
            const int removed =
                S_ISDIR(info.st_mode) ? ::rmdir(name.constData()) : ::unlink(name.constData());
            if (removed != 0 || !open(name)) {
                reason = QStringLiteral("its lock %1 is not a plain file; remove it").arg(path);
                return;
            }
        } else {
            if (reason.isEmpty()) {
                reason = QStringLiteral("its lock %1 cannot be made (%2)")
                             .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            }
            return;
        }
    }
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (::flock(descriptor.get(), LOCK_EX | LOCK_NB) == 0) {
            // The holder before us removes the file as it lets go: the lock
            // is ours only when taken on the file that is still there.
            struct stat held {};
            struct stat there {};
            if (::fstat(descriptor.get(), &held) == 0 && ::lstat(name.constData(), &there) == 0 &&
                held.st_dev == there.st_dev && held.st_ino == there.st_ino) {
                lockPath = name;
                result = Outcome::Held;
                return;
            }
            descriptor.reset();
            if (!open(name)) {
                reason = QStringLiteral("its lock %1 cannot be made (%2)")
                             .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
                return;
            }
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            reason = QStringLiteral("its lock %1 cannot be taken (%2)")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        if (deadline.hasExpired()) {
            result = Outcome::HeldByOther;
            return;
        }
        ::poll(nullptr, 0, kRetryMs);
    }
}

ChangeLock::~ChangeLock() {
    // Removed while still held, so that no one takes the lock on a file
    // that is gone (see above); the lock goes with the descriptor.
    if (!lockPath.isEmpty()) ::unlink(lockPath.constData());
}

// Opens the plain file at `path`, made if need be; never through a link,
// never blocking on a pipe or a device.
bool ChangeLock::open(const QByteArray& path) {
    common::FileDescriptor opened(
        ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    // A link (ELOOP) or a folder (EISDIR) is for the caller to mend.
    if (!opened.isOpen()) return false;
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    descriptor = std::move(opened);
    return true;
}

}  // namespace settings
