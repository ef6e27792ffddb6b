// Unix sockets between processes of one user: addresses, connect, listen, bounded waits.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/local_socket.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace desktop {

namespace local_socket {

namespace {
// Between attempts to connect while the backlog is full.
constexpr int kBacklogRetryMs = 5;
}  // namespace

// The kernel supplies these credentials, so the peer cannot state them itself. A failed getsockopt
// counts as another user.
bool peerIsThisUser(int descriptor) {
    struct ucred peer = {};
    socklen_t length = sizeof peer;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::getuid();
}

// poll takes a negative timeout as endless, and a deadline set to forever reports -1, so the clamp
// turns that into 0: callers need a finite deadline to wait at all.
int remainingMs(const QDeadlineTimer& deadline) {
    return int(std::max<qint64>(deadline.remainingTime(), 0));
}

bool socketAddress(const QByteArray& path, sockaddr_un* address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    // The test is >= so that a terminating zero fits: with Linux's 108-byte sun_path, 107 bytes
    // pass and 108 fail.
    if (path.size() >= static_cast<qsizetype>(sizeof address->sun_path)) return false;
    std::memcpy(address->sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

socklen_t abstractAddress(const QByteArray& name, sockaddr_un* address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    // The leading zero takes one byte and no terminator is needed, so a name may fill the rest of
    // the array.
    if (name.isEmpty() || name.size() + 1 > static_cast<qsizetype>(sizeof address->sun_path)) {
        return 0;
    }
    std::memcpy(address->sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
    // The length ends exactly at the name, because in the abstract namespace trailing zeros would
    // count as part of it. A 7-byte name gives 2 + 1 + 7 = 10.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// True can also mean an error or a hangup, which poll reports unasked; the read or write that
// follows tells which.
bool waitFor(int descriptor, short events, const QDeadlineTimer& deadline) {
    pollfd entry{descriptor, events, 0};
    for (;;) {
        // The time left is worked out anew on each round, so signals that interrupt poll cannot
        // stretch the wait.
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

common::FileDescriptor connectTo(const sockaddr_un& address, socklen_t length,
                                 const QDeadlineTimer& deadline) {
    // 0 is how abstractAddress reports failure, so its result can be passed on unchecked.
    if (length == 0) return {};
    for (;;) {
        common::FileDescriptor connection(
            ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!connection.isOpen()) return {};
        // A Unix socket connects at once or fails, even when non-blocking, so there is no pending
        // connection to wait for.
        if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            return connection;
        }
        // A full backlog (the instance is busy, or flooded): nothing is
        // under way on this socket; try again in a moment, within the time.
        if (errno != EAGAIN || deadline.hasExpired()) return {};
        ::poll(nullptr, 0, std::min(kBacklogRetryMs, remainingMs(deadline)));
    }
}

common::FileDescriptor connectTo(const QByteArray& socketPath, const QDeadlineTimer& deadline) {
    sockaddr_un address{};
    if (!socketAddress(socketPath, &address)) return {};
    // The full size is fine for a path, which ends at its first zero.
    return connectTo(address, sizeof address, deadline);
}

common::FileDescriptor listenAt(const sockaddr_un& address, socklen_t length) {
    common::FileDescriptor descriptor(
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // A socket file already at the path makes bind fail, as nothing here removes it.
    if (length == 0 || !descriptor.isOpen() ||
        ::bind(descriptor.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(descriptor.get(), kBacklog) != 0) {
        return {};
    }
    return descriptor;
}

}  // namespace local_socket

}  // namespace desktop
