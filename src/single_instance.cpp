/*
 * Lets one process per key hold the session through a file lock, and carries a later start's
 * request to it over a local socket. claim() finds a private folder and tries the lock there: the
 * process that gets it listens, and one that does not connects and sends a single line, which
 * serveNewClients() answers before emitting activationRequested(). The lock alone decides who is
 * first. Where no folder or lock can be had, claim() answers First, so the program still starts.
 * Requests are served from the event loop, so a later start waits, up to its deadline, until the
 * holder runs one.
 */
#include "single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Debug messages are off by default; a Qt logging rule for sitback.desktop turns them on.
Q_LOGGING_CATEGORY(lcDesktop, "sitback.desktop", QtWarningMsg)

const QByteArray kActivate = "activate";
const QByteArray kOk = "ok";
// In bytes; bounds what either side reads as one line.
constexpr qint64 kLongestRequest = 64;
// A client that has not sent its request by then is dropped.
constexpr int kClientTimeoutMs = 2000;
// Between attempts to reach an instance that holds the lock but does not
// listen: one that is starting, or ending.
constexpr int kRetryPauseMs = 50;

// A folder of ours that nobody else may enter.
bool isPrivateFolder(const QByteArray& path) {
    // lstat() does not follow a symbolic link, so a link to a folder is refused too. Any
    // permission for group or others fails the mask: 0700 passes, 0750 leaves 050 and does not.
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// The kernel recorded these credentials when the client connected, so they do not rest on anything
// the client sends. A failed query counts as another user.
bool peerIsThisUser(qintptr descriptor) {
    struct ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) ==
               0 &&
           peer.uid == ::getuid();
}

// Never negative, because Qt's wait functions take a negative time as no limit.
int remainingMs(const QDeadlineTimer& deadline) {
    return int(std::max<qint64>(deadline.remainingTime(), 0));
}

// Asks the instance at the other end of `socket` to show its window.
SingleInstance::Claim askRunningInstance(QLocalSocket& socket, const QDeadlineTimer& deadline) {
    // The line end matters: the other side acts once it can read a whole line.
    socket.write(kActivate + '\n');
    while (!socket.canReadLine()) {
        // waitForReadyRead() also fails when the other side hangs up, so a dropped connection ends
        // here without waiting out the deadline.
        if (deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline))) {
            qCDebug(lcDesktop) << "single instance: the running instance did not answer";
            return SingleInstance::Claim::NoAnswer;
        }
    }
    if (socket.readLine(kLongestRequest).trimmed() != kOk) return SingleInstance::Claim::NoAnswer;
    qCDebug(lcDesktop) << "single instance: the running instance shows its window";
    return SingleInstance::Claim::Activated;
}

// Percent-encoding keeps the key within one file name: "x11:0" gives "sitback-x11%3A0", and a
// slash becomes %2F.
QString fileStem(const QString& key) {
    return QStringLiteral("sitback-") + QString::fromLatin1(key.toUtf8().toPercentEncoding());
}

}  // namespace

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent), key(std::move(key)) {}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock. The other way round, a new instance could take the lock and
    // listen, and then lose its socket file to this close.
    if (server) server->close();  // removes the socket file
    if (lockDescriptor >= 0) ::close(lockDescriptor);
}

QString SingleInstance::sessionKey() {
    QString display = qEnvironmentVariable("DISPLAY");
    if (!display.isEmpty()) {
        // "unix:0" is ":0"; ":0.1" is display :0's screen 1, still display :0.
        if (display.startsWith(QLatin1String("unix:"))) display.remove(0, 4);
        // The dot is sought from the last colon on, so dots in a host name do not count:
        // "localhost:10.0" becomes "localhost:10".
        const qsizetype colon = display.lastIndexOf(u':');
        const qsizetype dot = display.indexOf(u'.', colon);
        if (colon >= 0 && dot > colon) display.truncate(dot);
        return QStringLiteral("x11") + display;
    }
    // Reached when DISPLAY is empty; with both variables set, the X display names the session.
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
    const QByteArray own =
        QFile::encodeName(QDir::tempPath()) + "/sitback-" + QByteArray::number(::getuid());
    // A folder that already exists is accepted here, whoever made it; the check below decides
    // whether it is used.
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

SingleInstance::Claim SingleInstance::claim(int timeoutMs) {
    const QString folder = runtimeDirectory();
    if (folder.isEmpty()) {
        qCDebug(lcDesktop) << "single instance: no private folder, not enforced";
        return Claim::First;
    }
    const QString stem = folder + u'/' + fileStem(key);
    const QString socketPath = stem + QStringLiteral(".socket");
    const QByteArray lockPath = QFile::encodeName(stem + QStringLiteral(".lock"));

    // O_CLOEXEC keeps programs started from this one from inheriting the descriptor and so holding
    // the lock after we end. O_NOFOLLOW makes the open fail if the lock path is a symbolic link.
    const int descriptor =
        ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        qCDebug(lcDesktop) << "single instance: cannot open" << lockPath << "-"
                           << std::strerror(errno) << "; not enforced";
        return Claim::First;
    }
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The kernel drops the lock when its holder ends, even by a crash, so a lock file left on
        // disk blocks nobody.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            // Stays open until the destructor, since closing it would give up the session.
            lockDescriptor = descriptor;
            // Holding the lock, we are the only one who may listen: a socket
            // file already there is stale.
            if (!listen(socketPath)) {
                // Keep the lock anyway: a later start then gives up quietly
                // instead of fighting us for the camera.
                qCDebug(lcDesktop) << "single instance: later starts will find no one to ask";
            }
            return Claim::First;
        }
        // EWOULDBLOCK means that someone else holds the lock; other errors mean that locking
        // itself does not work here.
        if (errno != EWOULDBLOCK) {
            qCDebug(lcDesktop) << "single instance: cannot lock" << lockPath << "-"
                               << std::strerror(errno) << "; not enforced";
            ::close(descriptor);
            return Claim::First;
        }
        // Another instance holds the session. It may be starting (locked, not
        // listening yet) or ending (not listening any more, lock not yet
        // dropped): ask it, and while it cannot be reached try the lock again.
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(remainingMs(deadline))) {
            ::close(descriptor);
            // The same deadline covers connecting and the answer, and once connected the lock is
            // not tried again.
            return askRunningInstance(socket, deadline);
        }
        if (deadline.hasExpired()) {
            qCDebug(lcDesktop) << "single instance: another instance holds" << lockPath
                               << "but cannot be reached -" << socket.errorString();
            ::close(descriptor);
            return Claim::NoAnswer;
        }
        // With 30 ms left it sleeps 30, not 50, then tries the lock and the socket one last time.
        QThread::msleep(std::min(kRetryPauseMs, remainingMs(deadline)));
    }
}

bool SingleInstance::listen(const QString& socketPath) {
    QLocalServer::removeServer(socketPath);
    server = new QLocalServer(this);
    // Lets the socket file be used by this user alone; serveNewClients() checks each client's user
    // as well.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath)) {
        qCDebug(lcDesktop) << "single instance: cannot listen on" << socketPath << "-"
                           << server->errorString();
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::serveNewClients);
    qCDebug(lcDesktop) << "single instance: listening on" << socketPath;
    return true;
}

void SingleInstance::serveNewClients() {
    // One signal may stand for several waiting clients, so the queue is emptied.
    while (QLocalSocket* client = server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        if (!peerIsThisUser(client->socketDescriptor())) {
            qCDebug(lcDesktop) << "single instance: refused a client of another user";
            client->abort();
            client->deleteLater();
            continue;
        }
        // With the client as context, the timer does nothing if the client is deleted first.
        QTimer::singleShot(kClientTimeoutMs, client, [client] {
            qCDebug(lcDesktop) << "single instance: dropped a silent client";
            client->abort();
            client->deleteLater();
        });
        connect(client, &QLocalSocket::readyRead, this, [this, client] {
            // A request may arrive in pieces, so a partial line waits for more, unless it is
            // already over 64 bytes.
            if (!client->canReadLine()) {
                if (client->bytesAvailable() > kLongestRequest) client->abort();
                return;
            }
            const QByteArray request = client->readLine(kLongestRequest + 1).trimmed();
            if (request != kActivate) {
                qCDebug(lcDesktop) << "single instance: unknown request" << request;
                client->abort();
                return;
            }
            client->write(kOk + '\n');
            // Closes after the pending reply has been written; abort() would discard it.
            client->disconnectFromServer();
            qCDebug(lcDesktop) << "single instance: asked to show the main window";
            emit activationRequested();
        });
    }
}

void bringToFront(QWidget& window) {
    // Clears just the minimized flag, so a maximized window comes back maximized.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}
