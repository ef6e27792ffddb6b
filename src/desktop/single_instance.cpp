// One running program per user and session: the lock file, the socket, the answers.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "desktop/desktop_log.h"
#include "desktop/local_socket.h"

namespace {

const QByteArray kActivate = "activate";
constexpr qint64 kLongestRequest = 64;
// A client that has not sent its request by then is dropped.
constexpr int kClientTimeoutMs = 2000;
// Clients held at once, and taken per turn of the event loop.
constexpr std::size_t kMostClients = 32;
constexpr int kAcceptBatch = 32;
// Between attempts to reach an instance that holds the lock but does not
// listen: one that is starting, or ending.
constexpr int kRetryPauseMs = 50;

// The answers on the wire; "ok" is what earlier versions answered.
struct AnswerWord {
    SingleInstance::Activation activation;
    QByteArray word;
};
const AnswerWord kAnswerWords[] = {
    {SingleInstance::Activation::Shown, "shown"},
    {SingleInstance::Activation::ShownOnceConnected, "connecting"},
    {SingleInstance::Activation::ShownOnceUnlocked, "locked"},
    {SingleInstance::Activation::CameraMessageShown, "camera-message"},
    {SingleInstance::Activation::Shown, "ok"},
};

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

// Asks the instance at the other end of `connection` to show its window;
// false when it did not answer in time.
bool askRunningInstance(const FileDescriptor& connection, const QDeadlineTimer& deadline,
                        SingleInstance::Activation* activation) {
    const QByteArray request = kActivate + '\n';
    QByteArray answer;
    if (::send(connection.get(), request.constData(), static_cast<std::size_t>(request.size()),
               MSG_NOSIGNAL) == request.size()) {
        char buffer[kLongestRequest];
        while (!answer.contains('\n') && answer.size() < kLongestRequest &&
               local_socket::waitFor(connection.get(), POLLIN, deadline)) {
            const ssize_t got = ::read(connection.get(), buffer, sizeof buffer);
            if (got <= 0) break;
            answer.append(buffer, got);
        }
    }
    for (const AnswerWord& known : kAnswerWords) {
        if (answer.trimmed() == known.word) {
            qCDebug(lcDesktop) << "single instance: the running instance answered" << known.word;
            *activation = known.activation;
            return true;
        }
    }
    qCDebug(lcDesktop) << "single instance: the running instance did not answer";
    return false;
}

QString fileStem(const QString& key) {
    return QStringLiteral("sitback-") + QString::fromLatin1(key.toUtf8().toPercentEncoding());
}

enum class LockOutcome { Locked, Busy, Unusable };

}  // namespace

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent), key(std::move(key)) {
    acceptRetry.setSingleShot(true);
    connect(&acceptRetry, &QTimer::timeout, this, [this] {
        // Only the sockets that waited: trying one with nothing queued
        // would fail for want of a descriptor all the same.
        for (const auto& [notifier, descriptor] :
             {std::pair{listener.get(), listening.get()},
              std::pair{namedListener.get(), namedListening.get()}}) {
            if (notifier && !notifier->isEnabled()) {
                notifier->setEnabled(true);
                serveNewClients(descriptor);
            }
        }
    });
    upkeepTimer.setInterval(kUpkeepIntervalMs);
    connect(&upkeepTimer, &QTimer::timeout, this, &SingleInstance::upkeep);
}

// One client of ours, answered from the event loop.
struct SingleInstance::Client {
    FileDescriptor connection;
    QSocketNotifier readable;
    QTimer silence;
    QByteArray request;
    bool dropped = false;  // to be let go on the next turn of the event loop

    explicit Client(FileDescriptor accepted)
        : connection(std::move(accepted)), readable(connection.get(), QSocketNotifier::Read) {
        silence.setSingleShot(true);
        silence.start(kClientTimeoutMs);
    }
};

SingleInstance::~SingleInstance() {
    clients.clear();
    listener.reset();
    namedListener.reset();
    // Only our own socket file goes; one that replaced it is someone else's.
    struct stat info = {};
    if (listening.isOpen() && ::lstat(socketPath.constData(), &info) == 0 &&
        info.st_dev == socketDevice && info.st_ino == socketInode) {
        ::unlink(socketPath.constData());
    }
}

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

QString SingleInstance::runtimeDirectory() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (isPrivateFolder(runtime)) return QString::fromLocal8Bit(runtime);
        qCDebug(lcDesktop) << "single instance: XDG_RUNTIME_DIR" << runtime
                           << "is not a private folder of ours";
    }
    // The same demands on a folder of our own in the temporary folder, which
    // must not let others rename it away either.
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

void SingleInstance::setActivationHandler(std::function<Activation()> handler) {
    activationHandler = std::move(handler);
}

bool SingleInstance::lockFileIsOurs(int descriptor) const {
    struct stat opened = {};
    struct stat named = {};
    // A plain file of ours, and still the one the path names.
    return ::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) &&
           opened.st_uid == ::getuid() && ::lstat(lockPath.constData(), &named) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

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
    // The same name without a file, for when both files were deleted or
    // replaced under the running instance.
    abstractName = socketPath;

    bool removedOnce = false;
    for (;;) {
        FileDescriptor candidate(::open(
            lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
        LockOutcome outcome = LockOutcome::Unusable;
        if (candidate.isOpen() && lockFileIsOurs(candidate.get())) {
            if (::flock(candidate.get(), LOCK_EX | LOCK_NB) == 0) {
                // Replaced between open and lock: take the new one.
                if (!lockFileIsOurs(candidate.get())) continue;
                outcome = LockOutcome::Locked;
            } else if (errno == EWOULDBLOCK) {
                outcome = LockOutcome::Busy;
            }
        }
        // Whoever listens on the socket is the running instance, even when
        // its lock file was deleted or replaced under it and the lock is ours.
        FileDescriptor connection = local_socket::connectTo(socketPath, deadline);
        if (!connection.isOpen()) connection = connectByName(deadline);
        if (connection.isOpen()) {
            return askRunningInstance(connection, deadline, &answer) ? Claim::Activated
                                                                     : Claim::NoAnswer;
        }
        if (outcome == LockOutcome::Locked) {
            lockFile = std::move(candidate);
            // Holding the lock, we are the only one who may listen: a socket
            // file already there is stale.
            const bool byFile = listen();
            const bool byName = listenByName();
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

SingleInstance::Claim SingleInstance::claimByName(const QDeadlineTimer& deadline) {
    for (;;) {
        if (listenByName()) return Claim::First;
        const FileDescriptor connection = connectByName(deadline);
        if (connection.isOpen()) {
            return askRunningInstance(connection, deadline, &answer) ? Claim::Activated
                                                                     : Claim::NoAnswer;
        }
        if (!problemText.isEmpty()) return Claim::First;
        // Taken but not answering: an instance between binding and
        // listening, or a name held by someone who never listens. Never a
        // reason not to start.
        if (deadline.hasExpired()) {
            problemText = QStringLiteral(
                "the socket name of this session is taken, and nobody answers there");
            return Claim::First;
        }
        QThread::msleep(std::min(kRetryPauseMs, local_socket::remainingMs(deadline)));
    }
}

bool SingleInstance::listenByName() {
    sockaddr_un address{};
    const socklen_t length = local_socket::abstractAddress(abstractName, &address);
    if (length == 0) {
        problemText = QStringLiteral("the session's name is too long for a socket");
        return false;
    }
    FileDescriptor descriptor = local_socket::listenAt(address, length);
    if (!descriptor.isOpen()) {
        qCDebug(lcDesktop) << "single instance: cannot listen on the name" << abstractName << "-"
                           << std::strerror(errno);
        return false;
    }
    namedListening = std::move(descriptor);
    namedListener = std::make_unique<QSocketNotifier>(namedListening.get(), QSocketNotifier::Read);
    connect(namedListener.get(), &QSocketNotifier::activated, this,
            [this] { serveNewClients(namedListening.get()); });
    qCDebug(lcDesktop) << "single instance: listening on the name" << abstractName;
    return true;
}

FileDescriptor SingleInstance::connectByName(const QDeadlineTimer& deadline) {
    sockaddr_un address{};
    FileDescriptor connection = local_socket::connectTo(
        address, local_socket::abstractAddress(abstractName, &address), deadline);
    if (connection.isOpen() && !local_socket::peerIsThisUser(connection.get())) {
        qCDebug(lcDesktop) << "single instance: another user holds the name" << abstractName;
        problemText = QStringLiteral("another user holds the socket name of this session");
        return {};
    }
    return connection;
}

bool SingleInstance::listen() {
    sockaddr_un address{};
    FileDescriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // The folder is ours alone; the socket is made for us alone as well.
    const mode_t mask = ::umask(077);
    ::unlink(socketPath.constData());
    const bool bound = descriptor.isOpen() && local_socket::socketAddress(socketPath, &address) &&
                       ::bind(descriptor.get(), reinterpret_cast<const sockaddr*>(&address),
                              sizeof address) == 0 &&
                       ::listen(descriptor.get(), local_socket::kBacklog) == 0;
    ::umask(mask);
    struct stat info = {};
    if (!bound || ::lstat(socketPath.constData(), &info) != 0) {
        qCDebug(lcDesktop) << "single instance: cannot listen on" << socketPath << "-"
                           << std::strerror(errno);
        return false;
    }
    listener.reset();
    acceptRetry.stop();
    listening = std::move(descriptor);
    socketDevice = info.st_dev;
    socketInode = info.st_ino;
    listener = std::make_unique<QSocketNotifier>(listening.get(), QSocketNotifier::Read);
    connect(listener.get(), &QSocketNotifier::activated, this,
            [this] { serveNewClients(listening.get()); });
    qCDebug(lcDesktop) << "single instance: listening on" << socketPath;
    return true;
}

void SingleInstance::upkeep() {
    // The socket file: made again when it has gone, or when something else
    // of ours stands in its place (a file, a link: removed, never followed);
    // one of someone else is left alone.
    struct stat info = {};
    if (::lstat(socketPath.constData(), &info) != 0) {
        if (errno == ENOENT) {
            qCDebug(lcDesktop) << "single instance: our socket file has gone; listening again";
            listen();
        }
    } else if ((info.st_dev != socketDevice || info.st_ino != socketInode) &&
               info.st_uid == ::getuid()) {
        qCDebug(lcDesktop) << "single instance: something else is in our socket's place; "
                              "listening again";
        listen();
    }
    // The lock file: taken again when it has gone or was replaced, so a
    // later start finds it held.
    if (lockFileIsOurs(lockFile.get())) return;
    FileDescriptor fresh(
        ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fresh.isOpen() && errno == ELOOP && ::unlink(lockPath.constData()) == 0) {
        fresh.reset(::open(lockPath.constData(),
                           O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    }
    if (fresh.isOpen() && lockFileIsOurs(fresh.get()) &&
        ::flock(fresh.get(), LOCK_EX | LOCK_NB) == 0) {
        qCDebug(lcDesktop) << "single instance: our lock file was gone or replaced; locked anew";
        lockFile = std::move(fresh);
    }
}

void SingleInstance::serveNewClients(int descriptor) {
    // A batch at a time: a flood of connections (another user's, on the
    // abstract name anyone can reach) gives the event loop its turn between
    // batches, and the notifier calls again while more wait.
    for (int taken = 0; taken < kAcceptBatch; ++taken) {
        FileDescriptor accepted(
            ::accept4(descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!accepted.isOpen()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The connection stays queued and the socket stays readable:
                // listening on would spin. Look again in a moment.
                qCDebug(lcDesktop) << "single instance: out of file descriptors; accepting again in"
                                   << kAcceptRetryMs << "ms";
                QSocketNotifier* notifier =
                    descriptor == listening.get() ? listener.get() : namedListener.get();
                if (notifier) notifier->setEnabled(false);
                acceptRetry.start(kAcceptRetryMs);
            }
            return;
        }
        if (!local_socket::peerIsThisUser(accepted.get())) {
            qCDebug(lcDesktop) << "single instance: refused a client of another user";
            continue;
        }
        // The oldest clients held go first: a flood of silent ones holds at
        // most this many descriptors.
        const auto live = [](const auto& c) { return !c->dropped; };
        if (static_cast<std::size_t>(std::count_if(clients.begin(), clients.end(), live)) >=
            kMostClients) {
            qCDebug(lcDesktop) << "single instance: too many clients; dropped the oldest";
            drop(std::find_if(clients.begin(), clients.end(), live)->get());
        }
        auto client = std::make_unique<Client>(std::move(accepted));
        Client* raw = client.get();
        connect(&raw->silence, &QTimer::timeout, this, [this, raw] {
            qCDebug(lcDesktop) << "single instance: dropped a silent client";
            drop(raw);
        });
        connect(&raw->readable, &QSocketNotifier::activated, this, [this, raw] { serve(raw); });
        clients.push_back(std::move(client));
    }
}

void SingleInstance::serve(Client* client) {
    char buffer[kLongestRequest + 1];
    const ssize_t got = ::read(client->connection.get(), buffer, sizeof buffer);
    if (got <= 0) {
        if (got < 0 && errno == EAGAIN) return;
        drop(client);  // gone before it asked
        return;
    }
    client->request.append(buffer, got);
    if (!client->request.contains('\n')) {
        if (client->request.size() > kLongestRequest) drop(client);
        return;
    }
    if (client->request.trimmed() != kActivate) {
        qCDebug(lcDesktop) << "single instance: unknown request" << client->request.trimmed();
        drop(client);
        return;
    }
    const Activation activation = activationHandler ? activationHandler() : Activation::Shown;
    QByteArray word;
    for (const AnswerWord& known : kAnswerWords) {
        if (known.activation == activation) {
            word = known.word;
            break;
        }
    }
    const QByteArray reply = word + '\n';
    ::send(client->connection.get(), reply.constData(), static_cast<std::size_t>(reply.size()),
           MSG_NOSIGNAL);
    drop(client);
    qCDebug(lcDesktop) << "single instance: asked for the main window; answered" << word;
    emit activationRequested();
}

void SingleInstance::drop(Client* client) {
    // Not at once: we may be inside one of its notifier's signals.
    if (client->dropped) return;
    client->dropped = true;
    client->readable.setEnabled(false);
    client->silence.stop();
    QTimer::singleShot(0, this, [this, client] {
        std::erase_if(clients, [client](const auto& c) { return c.get() == client; });
    });
}

void bringToFront(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}
