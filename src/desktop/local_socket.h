#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Unix sockets between processes of one user: their addresses, connecting
// and listening without blocking, waits bounded by a deadline, the peer's
// user.

#include <QByteArray>
#include <QDeadlineTimer>

#include <sys/socket.h>
#include <sys/un.h>

#include "common/file_descriptor.h"

namespace desktop {

namespace local_socket {

// Connections a listening socket queues before connecting ones must wait.
inline constexpr int kBacklog = 64;

// Whether the process at the other end of `descriptor` runs as this user.
bool peerIsThisUser(int descriptor);

// What is left of `deadline`, in milliseconds, never below 0.
int remainingMs(const QDeadlineTimer& deadline);

// A socket address for `path`; false when the path is too long for one.
bool socketAddress(const QByteArray& path, sockaddr_un* address);

// An address in Linux's abstract socket namespace: `name` after a zero
// byte. No file: nobody can delete or replace it, and it goes with the
// process that holds it. Any user may take any name, though, so whoever
// answers there is checked. Its length, or 0 when the name is too long.
socklen_t abstractAddress(const QByteArray& name, sockaddr_un* address);

// Waits until `descriptor` is ready for `events`, at most until `deadline`.
bool waitFor(int descriptor, short events, const QDeadlineTimer& deadline);

// A connection to the socket at `address`; not open when there is none to
// reach (not listening: starting, ending, or gone).
common::FileDescriptor connectTo(const sockaddr_un& address, socklen_t length,
                                 const QDeadlineTimer& deadline);

// A connection to the socket file at `socketPath`, as above.
common::FileDescriptor connectTo(const QByteArray& socketPath, const QDeadlineTimer& deadline);

// A socket bound to `address` and listening; not open when it cannot be
// (for an abstract name: another process holds it).
common::FileDescriptor listenAt(const sockaddr_un& address, socklen_t length);

}  // namespace local_socket

}  // namespace desktop
