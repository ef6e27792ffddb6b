#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Whether a D-Bus daemon answers at an address, found out by a handshake of
// our own that never takes longer than a bound.
//
// Qt's D-Bus module connects to a bus on its one D-Bus thread and waits there
// (up to 25 s a call) for the daemon's greeting; while it waits, every other
// D-Bus use in the process (the tray, accessibility, the lock watch) waits
// behind it, the UI thread and the exit included. So no bus is handed to Qt
// before it has answered this check:
//
//   CheckedBus system(systemBusAddress(), kBusCheckBound);  // starts at once
//   ...
//   if (system.outcome().answer == BusAnswer::Answered)     // waits, bounded
//       QDBusConnection::connectToBus(QString::fromLatin1(system.address()), ...);
//
// The handshake: connect to the address's socket, authenticate as this user
// (EXTERNAL), and send Hello; any reply to Hello is an answer. Only local
// sockets (unix:path=, unix:abstract=) are checked; other kinds of address
// count as unreachable, so they are never used.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <future>

namespace desktop {

enum class BusAnswer {
    Answered,     // the daemon took part in the whole handshake
    Unreachable,  // no address, an address of another kind, or nothing listens
    Silent,       // something listens but did not answer within the bound
};

struct BusCheck {
    BusAnswer answer = BusAnswer::Unreachable;
    QString detail;  // what happened, for the log: "no answer within 1000 ms", ...
};

// How long start-up lets each bus take to answer.
inline constexpr std::chrono::milliseconds kBusCheckBound{750};

// The handshake with the daemon at `address` (a D-Bus address: entries
// separated by ';', tried in order until one connects). Blocks for at most
// `bound`; for any thread, needs no Qt event loop.
BusCheck checkBus(const QByteArray& address, std::chrono::milliseconds bound);

// The system bus's address: $DBUS_SYSTEM_BUS_ADDRESS, else the standard socket.
QByteArray systemBusAddress();

// A bus address with checkBus() running on a thread of its own from
// construction. Copies share the one check. The thread is never joined: it
// ends by itself within the bound.
class CheckedBus {
public:
    // No bus: the outcome is Unreachable at once.
    CheckedBus();
    CheckedBus(const QByteArray& address, std::chrono::milliseconds bound);

    const QByteArray& address() const { return busAddress; }

    // The check's outcome; waits for it while the check runs (within its
    // bound). Not for the UI thread once the windows exist.
    BusCheck outcome() const;
    // True when outcome() would not wait.
    bool isFinished() const;

private:
    QByteArray busAddress;
    std::shared_future<BusCheck> check;
};

}  // namespace desktop
