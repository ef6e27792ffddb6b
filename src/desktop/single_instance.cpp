#include "desktop/single_instance.h"

#include "desktop/desktop_log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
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
#include <cstring>
#include <utility>

namespace {

const QByteArray kActivate = "activate";
const QByteArray kOk = "ok";
constexpr qint64 kLongestRequest = 64;
// A client that has not sent its request by then is dropped.
constexpr int kClientTimeoutMs = 2000;
// Between attempts to reach an instance that holds the lock but does not
// listen: one that is starting, or ending.
constexpr int kRetryPauseMs = 50;

// A folder of ours that nobody else may enter.
bool isPrivateFolder(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool peerIsThisUser(qintptr descriptor) {
    struct ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) ==
               0 &&
           peer.uid == ::getuid();
}

int remainingMs(const QDeadlineTimer& deadline) {
    return int(std::max<qint64>(deadline.remainingTime(), 0));
}

// A socket address for `path`; false when the path is too long for one.
bool socketAddress(const QByteArray& path, sockaddr_un* address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof address->sun_path)) return false;
    std::memcpy(address->sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

// Waits until `descriptor` is ready for `events`, at most until `deadline`.
bool waitFor(int descriptor, short events, const QDeadlineTimer& deadline) {
    pollfd entry{descriptor, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// A connection to the running instance's socket, or -1 when there is none
// to reach (not listening: starting, or ending).
int connectTo(const QByteArray& socketPath, const QDeadlineTimer& deadline) {
    sockaddr_un address{};
    if (!socketAddress(socketPath, &address)) return -1;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) return -1;
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return descriptor;
    }
    // A full backlog: the instance is busy; wait for room, within the time.
    if ((errno == EAGAIN || errno == EINPROGRESS) && waitFor(descriptor, POLLOUT, deadline)) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
            return descriptor;
        }
    }
    ::close(descriptor);
    return -1;
}

// Asks the instance at the other end of `descriptor` to show its window.
SingleInstance::Claim askRunningInstance(int descriptor, const QDeadlineTimer& deadline) {
    const QByteArray request = kActivate + '\n';
    QByteArray answer;
    if (::send(descriptor, request.constData(), static_cast<std::size_t>(request.size()),
               MSG_NOSIGNAL) == request.size()) {
        char buffer[kLongestRequest];
        while (!answer.contains('\n') && waitFor(descriptor, POLLIN, deadline)) {
            const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
            if (got <= 0) break;
            answer.append(buffer, got);
        }
    }
    ::close(descriptor);
    if (answer.trimmed() != kOk) {
        qCDebug(lcDesktop) << "single instance: the running instance did not answer";
        return SingleInstance::Claim::NoAnswer;
    }
    qCDebug(lcDesktop) << "single instance: the running instance shows its window";
    return SingleInstance::Claim::Activated;
}

QString fileStem(const QString& key) {
    return QStringLiteral("sitback-") + QString::fromLatin1(key.toUtf8().toPercentEncoding());
}

}  // namespace

SingleInstance::SingleInstance(QString key, QObject* parent)
    : QObject(parent), key(std::move(key)) {}

// One client of ours, answered from the event loop.
struct SingleInstance::Client {
    int descriptor;
    QSocketNotifier readable;
    QTimer silence;
    QByteArray request;

    explicit Client(int descriptor)
        : descriptor(descriptor), readable(descriptor, QSocketNotifier::Read) {
        silence.setSingleShot(true);
        silence.start(kClientTimeoutMs);
    }
    ~Client() { ::close(descriptor); }
};

SingleInstance::~SingleInstance() {
    clients.clear();
    if (listener) {
        listener.reset();
        ::close(listenDescriptor);
        ::unlink(socketFile.constData());
    }
    if (lockDescriptor >= 0) ::close(lockDescriptor);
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
    const QByteArray own =
        QFile::encodeName(QDir::tempPath()) + "/sitback-" + QByteArray::number(::getuid());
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

    const int descriptor =
        ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        qCDebug(lcDesktop) << "single instance: cannot open" << lockPath << "-"
                           << std::strerror(errno) << "; not enforced";
        return Claim::First;
    }
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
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
        if (errno != EWOULDBLOCK) {
            qCDebug(lcDesktop) << "single instance: cannot lock" << lockPath << "-"
                               << std::strerror(errno) << "; not enforced";
            ::close(descriptor);
            return Claim::First;
        }
        // Another instance holds the session. It may be starting (locked, not
        // listening yet) or ending (not listening any more, lock not yet
        // dropped): ask it, and while it cannot be reached try the lock again.
        const int connection = connectTo(QFile::encodeName(socketPath), deadline);
        if (connection >= 0) {
            ::close(descriptor);
            return askRunningInstance(connection, deadline);
        }
        if (deadline.hasExpired()) {
            qCDebug(lcDesktop) << "single instance: another instance holds" << lockPath
                               << "but cannot be reached";
            ::close(descriptor);
            return Claim::NoAnswer;
        }
        QThread::msleep(std::min(kRetryPauseMs, remainingMs(deadline)));
    }
}

bool SingleInstance::listen(const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The folder is ours alone; the socket is made for us alone as well.
    const mode_t mask = ::umask(077);
    ::unlink(path.constData());
    const bool listening =
        descriptor >= 0 && socketAddress(path, &address) &&
        ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(descriptor, 8) == 0;
    ::umask(mask);
    if (!listening) {
        qCDebug(lcDesktop) << "single instance: cannot listen on" << socketPath << "-"
                           << std::strerror(errno);
        if (descriptor >= 0) ::close(descriptor);
        return false;
    }
    listenDescriptor = descriptor;
    socketFile = path;
    listener = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
    connect(listener.get(), &QSocketNotifier::activated, this, &SingleInstance::serveNewClients);
    qCDebug(lcDesktop) << "single instance: listening on" << socketPath;
    return true;
}

void SingleInstance::serveNewClients() {
    for (;;) {
        const int descriptor =
            ::accept4(listenDescriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) return;
        if (!peerIsThisUser(descriptor)) {
            qCDebug(lcDesktop) << "single instance: refused a client of another user";
            ::close(descriptor);
            continue;
        }
        auto client = std::make_unique<Client>(descriptor);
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
    const ssize_t got = ::read(client->descriptor, buffer, sizeof buffer);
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
    const QByteArray answer = kOk + '\n';
    ::send(client->descriptor, answer.constData(), static_cast<std::size_t>(answer.size()),
           MSG_NOSIGNAL);
    drop(client);
    qCDebug(lcDesktop) << "single instance: asked to show the main window";
    emit activationRequested();
}

void SingleInstance::drop(Client* client) {
    // Not at once: we may be inside one of its notifier's signals.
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
