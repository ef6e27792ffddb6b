// The running instance's socket: listening, and answering later starts.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/instance_server.h"

#include <QSocketNotifier>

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
#include "desktop/instance_wire.h"
#include "desktop/local_socket.h"

namespace desktop {

namespace {

// A client that has not sent its request by then is dropped.
constexpr int kClientTimeoutMs = 2000;
// Clients held at once, and taken per turn of the event loop.
constexpr std::size_t kMostClients = 32;
constexpr int kAcceptBatch = 32;
// While out of file descriptors, how long it waits to accept again.
constexpr int kAcceptRetryMs = 250;

}  // namespace

struct InstanceServer::Client {
    common::FileDescriptor connection;
    QSocketNotifier readable;
    QTimer silence;
    QByteArray request;
    bool dropped = false;  // to be let go on the next turn of the event loop

    explicit Client(common::FileDescriptor accepted)
        : connection(std::move(accepted)), readable(connection.get(), QSocketNotifier::Read) {
        silence.setSingleShot(true);
        silence.start(kClientTimeoutMs);
    }
};

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {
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
}

InstanceServer::~InstanceServer() {
    clients.clear();
    listener.reset();
    namedListener.reset();
    // One that replaced ours is someone else's.
    if (!listening.isOpen() || !socketFile) return;
    const std::optional<instance_files::FileIdentity> now = instance_files::identityOf(socketPath);
    if (now && now->isSameFile(*socketFile)) ::unlink(socketPath.constData());
}

void InstanceServer::setActivationHandler(std::function<SingleInstance::Activation()> handler) {
    activationHandler = std::move(handler);
}

bool InstanceServer::listenOnFile(const QByteArray& path) {
    socketPath = path;
    sockaddr_un address{};
    common::FileDescriptor descriptor(
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // The folder is ours alone; the socket is made for us alone as well.
    const mode_t mask = ::umask(077);
    ::unlink(socketPath.constData());
    const bool bound = descriptor.isOpen() && local_socket::socketAddress(socketPath, &address) &&
                       ::bind(descriptor.get(), reinterpret_cast<const sockaddr*>(&address),
                              sizeof address) == 0 &&
                       ::listen(descriptor.get(), local_socket::kBacklog) == 0;
    ::umask(mask);
    const std::optional<instance_files::FileIdentity> made =
        bound ? instance_files::identityOf(socketPath) : std::nullopt;
    if (!made) {
        qCDebug(lcDesktop) << "single instance: cannot listen on" << socketPath << "-"
                           << std::strerror(errno);
        return false;
    }
    listener.reset();
    acceptRetry.stop();
    listening = std::move(descriptor);
    socketFile = made;
    listener = std::make_unique<QSocketNotifier>(listening.get(), QSocketNotifier::Read);
    connect(listener.get(), &QSocketNotifier::activated, this,
            [this] { serveNewClients(listening.get()); });
    qCDebug(lcDesktop) << "single instance: listening on" << socketPath;
    return true;
}

bool InstanceServer::listenOnName(const QByteArray& name, QString* problem) {
    sockaddr_un address{};
    const socklen_t length = local_socket::abstractAddress(name, &address);
    if (length == 0) {
        *problem = QStringLiteral("the session's name is too long for a socket");
        return false;
    }
    common::FileDescriptor descriptor = local_socket::listenAt(address, length);
    if (!descriptor.isOpen()) {
        qCDebug(lcDesktop) << "single instance: cannot listen on the name" << name << "-"
                           << std::strerror(errno);
        return false;
    }
    namedListening = std::move(descriptor);
    namedListener = std::make_unique<QSocketNotifier>(namedListening.get(), QSocketNotifier::Read);
    connect(namedListener.get(), &QSocketNotifier::activated, this,
            [this] { serveNewClients(namedListening.get()); });
    qCDebug(lcDesktop) << "single instance: listening on the name" << name;
    return true;
}

void InstanceServer::keepSocketFile() {
    const std::optional<instance_files::FileIdentity> now = instance_files::identityOf(socketPath);
    if (!now) {
        if (errno == ENOENT) {
            qCDebug(lcDesktop) << "single instance: our socket file has gone; listening again";
            listenOnFile(socketPath);
        }
    } else if ((!socketFile || !now->isSameFile(*socketFile)) && now->owner == ::getuid()) {
        qCDebug(lcDesktop) << "single instance: something else is in our socket's place; "
                              "listening again";
        listenOnFile(socketPath);
    }
}

void InstanceServer::serveNewClients(int descriptor) {
    // A batch at a time: a flood of connections (another user's, on the
    // abstract name anyone can reach) gives the event loop its turn between
    // batches, and the notifier calls again while more wait.
    for (int taken = 0; taken < kAcceptBatch; ++taken) {
        common::FileDescriptor accepted(
            ::accept4(descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!accepted.isOpen()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The connection stays queued and the socket stays readable:
                // listening on would spin.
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

void InstanceServer::serve(Client* client) {
    char buffer[instance_wire::kLongestLine + 1];
    const ssize_t got = ::read(client->connection.get(), buffer, sizeof buffer);
    if (got <= 0) {
        if (got < 0 && errno == EAGAIN) return;
        drop(client);  // gone before it asked
        return;
    }
    client->request.append(buffer, got);
    if (!client->request.contains('\n')) {
        if (client->request.size() > instance_wire::kLongestLine) drop(client);
        return;
    }
    if (client->request.trimmed() != instance_wire::kActivate) {
        qCDebug(lcDesktop) << "single instance: unknown request" << client->request.trimmed();
        drop(client);
        return;
    }
    const SingleInstance::Activation activation =
        activationHandler ? activationHandler() : SingleInstance::Activation::Shown;
    const QByteArray word = instance_wire::answerWord(activation);
    const QByteArray reply = word + '\n';
    ::send(client->connection.get(), reply.constData(), static_cast<std::size_t>(reply.size()),
           MSG_NOSIGNAL);
    drop(client);
    qCDebug(lcDesktop) << "single instance: asked for the main window; answered" << word;
    emit activationRequested();
}

void InstanceServer::drop(Client* client) {
    // Not at once: we may be inside one of its notifier's signals.
    if (client->dropped) return;
    client->dropped = true;
    client->readable.setEnabled(false);
    client->silence.stop();
    QTimer::singleShot(0, this, [this, client] {
        std::erase_if(clients, [client](const auto& c) { return c.get() == client; });
    });
}

}  // namespace desktop
