// One running program per user and session: who holds the session, and
// asking it to show its window.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/single_instance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "desktop/desktop_log.h"
#include "desktop/instance_files.h"
#include "desktop/instance_server.h"
#include "desktop/instance_wire.h"
#include "desktop/local_socket.h"

namespace desktop {

namespace {

// Between attempts to reach an instance that holds the lock but does not
// listen: one that is starting, or ending.
constexpr int kRetryPauseMs = 50;

// Asks the instance at the other end of `connection` to show its window;
// false when it did not answer in time.
bool askRunningInstance(const common::FileDescriptor& connection, const QDeadlineTimer& deadline,
                        SingleInstance::Activation* activation) {
    const QByteArray request = QByteArray(instance_wire::kActivate) + '\n';
    QByteArray answer;
    if (::send(connection.get(), request.constData(), static_cast<std::size_t>(request.size()),
               MSG_NOSIGNAL) == request.size()) {
        char buffer[instance_wire::kLongestLine];
        while (!answer.contains('\n') && answer.size() < instance_wire::kLongestLine &&
               local_socket::waitFor(connection.get(), POLLIN, deadline)) {
            const ssize_t got = ::read(connection.get(), buffer, sizeof buffer);
            if (got <= 0) break;
            answer.append(buffer, got);
        }
    }
    const QByteArray word = answer.trimmed();
    if (const std::optional<SingleInstance::Activation> known = instance_wire::activationOf(word)) {
        qCDebug(lcDesktop) << "single instance: the running instance answered" << word;
        *activation = *known;
        return true;
    }
    qCDebug(lcDesktop) << "single instance: the running instance did not answer";
    return false;
}

// Every user and every session its own names.
QString fileStem(const QString& key) {
    return QStringLiteral("sitback-") + QString::fromLatin1(key.toUtf8().toPercentEncoding());
}

enum class LockOutcome { Locked, Busy, Unusable };

}  // namespace

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent), key(std::move(key)), server(std::make_unique<InstanceServer>()) {
    connect(server.get(), &InstanceServer::activationRequested, this,
            &SingleInstance::activationRequested);
    upkeepTimer.setInterval(kUpkeepIntervalMs);
    connect(&upkeepTimer, &QTimer::timeout, this, &SingleInstance::upkeep);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::sessionKey() {
    QString display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty()) {
        // "unix:0" is ":0"; ":0.1" is display :0's screen 1, still display :0.
        if (display.startsWith(QLatin1String("unix:"))) display.remove(0, 4);
        const qsizetype colon = display.lastIndexOf(u':');
        const qsizetype dot = display.indexOf(u'.', colon);
        if (colon >= 0 && dot > colon) display.truncate(dot);
        return QStringLiteral("x11") + display;
    }
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty()) return QStringLiteral("wayland:") + wayland;
    const QString session = qEnvironmentVariable("XDG_SESSION_ID");
    if (!session.isEmpty()) return QStringLiteral("session:") + session;
    return QStringLiteral("default");
}

QString SingleInstance::runtimeDirectory() { return instance_files::runtimeDirectory(); }

void SingleInstance::setActivationHandler(std::function<Activation()> handler) {
    server->setActivationHandler(std::move(handler));
}

// The first instance holds an flock() on the lock file (the kernel drops it
// when the process ends, however it ends), so a socket file found while
// holding it is stale. A later start that gets the lock (the file was
// deleted or replaced under the first instance) still asks the socket
// first: whoever answers there keeps the session.
SingleInstance::Claim SingleInstance::claim(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    const QString folder = runtimeDirectory();
    if (folder.isEmpty()) {
        // No folder to trust: the name alone, which nobody can delete.
        abstractName =
            "sitback-" + QByteArray::number(::getuid()) + '/' + QFile::encodeName(fileStem(key));
        qCDebug(lcDesktop) << "single instance: no private folder; by the socket name alone";
        return claimByName(deadline);
    }
    const QString stem = folder + u'/' + fileStem(key);
    socketPath = QFile::encodeName(stem + QStringLiteral(".socket"));
    lockPath = QFile::encodeName(stem + QStringLiteral(".lock"));
    // For when both files were deleted or replaced under the running one.
    abstractName = socketPath;

    bool removedOnce = false;
    for (;;) {
        common::FileDescriptor candidate = instance_files::openLockFile(lockPath);
        LockOutcome outcome = LockOutcome::Unusable;
        if (instance_files::isOurLockFile(candidate, lockPath)) {
            if (::flock(candidate.get(), LOCK_EX | LOCK_NB) == 0) {
                // Replaced between open and lock: take the new one.
                if (!instance_files::isOurLockFile(candidate, lockPath)) continue;
                outcome = LockOutcome::Locked;
            } else if (errno == EWOULDBLOCK) {
                outcome = LockOutcome::Busy;
            }
        }
        common::FileDescriptor connection = local_socket::connectTo(socketPath, deadline);
        if (!connection.isOpen()) connection = connectByName(deadline);
        if (connection.isOpen()) {
            return askRunningInstance(connection, deadline, &answer) ? Claim::Activated
                                                                     : Claim::NoAnswer;
        }
        if (outcome == LockOutcome::Locked) {
            lockFile = std::move(candidate);
            const bool byFile = server->listenOnFile(socketPath);
            const bool byName = server->listenOnName(abstractName, &problemText);
            problemText.clear();
            if (!byFile && !byName) {
                // Keep the lock anyway: a later start then gives up quietly
                // instead of fighting us for the camera.
                qCDebug(lcDesktop) << "single instance: later starts will find no one to ask";
                problemText = QStringLiteral("no socket could be made for this session");
            }
            upkeepTimer.start();
            return Claim::First;
        }
        if (outcome == LockOutcome::Unusable) {
            // A link, someone else's file or no file at all in our own
            // folder, and no instance answering: clear it away once.
            qCDebug(lcDesktop) << "single instance:" << lockPath << "is not a lock file of ours -"
                               << std::strerror(errno);
            if (removedOnce || ::unlink(lockPath.constData()) != 0) {
                qCDebug(lcDesktop) << "single instance: no lock file; by the socket name alone";
                return claimByName(deadline);
            }
            removedOnce = true;
            continue;
        }
        // Another instance holds the lock. It may be starting (locked, not
        // listening yet) or ending (not listening any more, lock not yet
        // dropped): while it cannot be reached try again.
        if (deadline.hasExpired()) {
            qCDebug(lcDesktop) << "single instance: another instance holds" << lockPath
                               << "but cannot be reached";
            return Claim::NoAnswer;
        }
        QThread::msleep(std::min(kRetryPauseMs, local_socket::remainingMs(deadline)));
    }
}

// Linux's abstract socket namespace has no file to delete or replace, but
// any user may take any name: whoever answers there is checked, and a name
// held by another user never keeps the program from starting.
SingleInstance::Claim SingleInstance::claimByName(const QDeadlineTimer& deadline) {
    for (;;) {
        if (server->listenOnName(abstractName, &problemText)) return Claim::First;
        const common::FileDescriptor connection = connectByName(deadline);
        if (connection.isOpen()) {
            return askRunningInstance(connection, deadline, &answer) ? Claim::Activated
                                                                     : Claim::NoAnswer;
        }
        if (!problemText.isEmpty()) return Claim::First;
        // Taken but not answering: an instance between binding and
        // listening, or a name held by someone who never listens.
        if (deadline.hasExpired()) {
            problemText = QStringLiteral(
                "the socket name of this session is taken, and nobody answers there");
            return Claim::First;
        }
        QThread::msleep(std::min(kRetryPauseMs, local_socket::remainingMs(deadline)));
    }
}

common::FileDescriptor SingleInstance::connectByName(const QDeadlineTimer& deadline) {
    sockaddr_un address{};
    common::FileDescriptor connection = local_socket::connectTo(
        address, local_socket::abstractAddress(abstractName, &address), deadline);
    if (connection.isOpen() && !local_socket::peerIsThisUser(connection.get())) {
        qCDebug(lcDesktop) << "single instance: another user holds the name" << abstractName;
        problemText = QStringLiteral("another user holds the socket name of this session");
        return {};
    }
    return connection;
}

// The first instance looks after its two files, so that a later start
// finds them: a socket file that has gone is made again, and a lock file
// that has gone or was replaced is taken again.
void SingleInstance::upkeep() {
    server->keepSocketFile();
    if (instance_files::isOurLockFile(lockFile, lockPath)) return;
    common::FileDescriptor fresh = instance_files::openLockFile(lockPath);
    if (!fresh.isOpen() && errno == ELOOP && ::unlink(lockPath.constData()) == 0) {
        fresh = instance_files::openLockFile(lockPath);
    }
    if (instance_files::isOurLockFile(fresh, lockPath) &&
        ::flock(fresh.get(), LOCK_EX | LOCK_NB) == 0) {
        qCDebug(lcDesktop) << "single instance: our lock file was gone or replaced; locked anew";
        lockFile = std::move(fresh);
    }
}

}  // namespace desktop
