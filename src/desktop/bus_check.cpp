// The bounded D-Bus handshake that tells whether a bus answers.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/bus_check.h"

#include <QList>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "common/background.h"
#include "common/file_descriptor.h"

namespace desktop {

namespace {

using Clock = std::chrono::steady_clock;

// A pause between tries while a daemon's backlog is full.
constexpr std::chrono::milliseconds kBacklogRetry{20};
// The longest line the daemon may answer the authentication with.
constexpr qsizetype kLongestAuthLine = 512;

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Undoes the %XX escapes of an address value; empty when they are broken.
QByteArray unescapedValue(const QByteArray& value, bool* ok) {
    QByteArray out;
    *ok = true;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        bool hexOk = false;
        const int byte = i + 2 < value.size() ? value.mid(i + 1, 2).toInt(&hexOk, 16) : 0;
        if (!hexOk) {
            *ok = false;
            return {};
        }
        out += static_cast<char>(byte);
        i += 2;
    }
    return out;
}

// The socket address of one address entry ("unix:path=..." or
// "unix:abstract=..."); false, with `why`, for anything else.
bool socketAddressOf(const QByteArray& entry, sockaddr_un* address, socklen_t* length,
                     QString* why) {
    const qsizetype colon = entry.indexOf(':');
    if (colon < 0 || entry.left(colon) != "unix") {
        *why = QStringLiteral("only local sockets are used, not \"%1\"")
                   .arg(QString::fromLatin1(entry.left(colon < 0 ? entry.size() : colon)));
        return false;
    }
    QByteArray path;
    bool abstract = false;
    for (const QByteArray& pair : entry.mid(colon + 1).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = pair.left(equals);
        if (equals < 0 || (key != "path" && key != "abstract")) continue;
        bool ok = false;
        path = unescapedValue(pair.mid(equals + 1), &ok);
        abstract = key == "abstract";
        if (!ok || path.isEmpty()) {
            *why = QStringLiteral("the address holds a broken value");
            return false;
        }
    }
    // An abstract name starts with a zero byte in the socket address.
    const qsizetype offset = abstract ? 1 : 0;
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (path.isEmpty() ||
        path.size() + offset >= static_cast<qsizetype>(sizeof address->sun_path)) {
        *why = QStringLiteral("the address names no socket sitback can use");
        return false;
    }
    std::memcpy(address->sun_path + offset, path.constData(), static_cast<size_t>(path.size()));
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                     (abstract ? 0 : 1));
    return true;
}

// A connected socket, or an unopened one with `why`.
common::FileDescriptor connectTo(const sockaddr_un& address, socklen_t length,
                                 Clock::time_point deadline, QString* why) {
    for (;;) {
        common::FileDescriptor socket(
            ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!socket.isOpen()) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            return socket;
        }
        // A full backlog: the daemon is not taking connections; try again
        // while there is time.
        if (errno != EAGAIN || remainingMs(deadline) == 0) {
            *why = errno == EAGAIN ? QStringLiteral("its backlog stayed full")
                                   : QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
        std::this_thread::sleep_for(kBacklogRetry);
    }
}

bool waitFor(int descriptor, short events, Clock::time_point deadline) {
    pollfd entry{descriptor, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

bool sendAll(int descriptor, const QByteArray& bytes, Clock::time_point deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(descriptor, bytes.constData() + sent,
                                 static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(descriptor, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads until `done` says the bytes so far are enough; false on the end of
// the stream, an error, or the deadline.
template <typename Done>
bool receiveUntil(int descriptor, QByteArray* bytes, Clock::time_point deadline, Done done) {
    char buffer[256];
    while (!done(*bytes)) {
        if (!waitFor(descriptor, POLLIN, deadline)) return false;
        const ssize_t n = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (n > 0) {
            bytes->append(buffer, n);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            return false;
        }
    }
    return true;
}

// Appends zero bytes up to the next multiple of `alignment`.
void pad(QByteArray* message, int alignment) {
    while (message->size() % alignment != 0) message->append('\0');
}

void appendUint32(QByteArray* message, quint32 value) {
    pad(message, 4);
    for (int shift = 0; shift < 32; shift += 8) message->append(char((value >> shift) & 0xff));
}

// One header field: its code, then a variant of a string or object path.
void appendField(QByteArray* message, char code, char type, const QByteArray& value) {
    pad(message, 8);
    message->append(code);
    message->append('\1');
    message->append(type);
    message->append('\0');
    appendUint32(message, static_cast<quint32>(value.size()));
    message->append(value);
    message->append('\0');
}

// The bus daemon's Hello call, little-endian, serial 1, no body.
QByteArray helloMessage() {
    QByteArray fields;
    fields.append(QByteArray(16, '\0'));  // the fixed part is 16 bytes; fields align from there
    appendField(&fields, 1, 'o', "/org/freedesktop/DBus");
    appendField(&fields, 6, 's', "org.freedesktop.DBus");
    appendField(&fields, 2, 's', "org.freedesktop.DBus");
    appendField(&fields, 3, 's', "Hello");
    const quint32 fieldsLength = static_cast<quint32>(fields.size() - 16);

    QByteArray message;
    message.append("l\1\0\1", 4);  // little-endian, method call, no flags, version 1
    appendUint32(&message, 0);     // body length
    appendUint32(&message, 1);     // serial
    appendUint32(&message, fieldsLength);
    message.append(fields.mid(16));
    pad(&message, 8);
    return message;
}

// The handshake on a connected socket.
BusCheck handshake(int descriptor, Clock::time_point deadline, std::chrono::milliseconds bound) {
    const QByteArray silent =
        QStringLiteral("no answer within %1 ms").arg(bound.count()).toLatin1();
    const QByteArray user = QByteArray::number(::getuid()).toHex();
    QByteArray greeting("\0AUTH EXTERNAL ", 15);
    greeting += user + "\r\n";
    QByteArray line;
    if (!sendAll(descriptor, greeting, deadline) ||
        !receiveUntil(descriptor, &line, deadline, [](const QByteArray& bytes) {
            return bytes.contains("\r\n") || bytes.size() > kLongestAuthLine;
        })) {
        return {BusAnswer::Silent, QString::fromLatin1(silent)};
    }
    if (!line.startsWith("OK ")) {
        // It answers, but not to EXTERNAL: alive all the same; Qt's own
        // connect tries the other ways.
        return {BusAnswer::Answered, QStringLiteral("answered the authentication with \"%1\"")
                                         .arg(QString::fromLatin1(line.left(40).trimmed()))};
    }
    QByteArray reply;
    if (!sendAll(descriptor, QByteArray("BEGIN\r\n") + helloMessage(), deadline) ||
        !receiveUntil(descriptor, &reply, deadline,
                      [](const QByteArray& bytes) { return !bytes.isEmpty(); })) {
        return {BusAnswer::Silent,
                QStringLiteral("authenticated, then %1").arg(QString::fromLatin1(silent))};
    }
    return {BusAnswer::Answered, QStringLiteral("answered")};
}

}  // namespace

BusCheck checkBus(const QByteArray& address, std::chrono::milliseconds bound) {
    if (address.isEmpty()) return {BusAnswer::Unreachable, QStringLiteral("no address")};
    const Clock::time_point deadline = Clock::now() + bound;
    QString why;
    for (const QByteArray& entry : address.split(';')) {
        if (entry.isEmpty()) continue;
        sockaddr_un socketAddress{};
        socklen_t length = 0;
        if (!socketAddressOf(entry, &socketAddress, &length, &why)) continue;
        const common::FileDescriptor socket = connectTo(socketAddress, length, deadline, &why);
        // Like libdbus, the first entry that connects is the bus.
        if (socket.isOpen()) return handshake(socket.get(), deadline, bound);
    }
    return {BusAnswer::Unreachable, why.isEmpty() ? QStringLiteral("no address") : why};
}

QByteArray systemBusAddress() {
    QByteArray fromEnvironment = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QByteArrayLiteral("unix:path=/var/run/dbus/system_bus_socket");
}

CheckedBus::CheckedBus() : CheckedBus(QByteArray(), std::chrono::milliseconds(0)) {}

CheckedBus::CheckedBus(const QByteArray& address, std::chrono::milliseconds bound)
    : busAddress(address) {
    auto promise = std::make_shared<std::promise<BusCheck>>();
    check = promise->get_future().share();
    if (address.isEmpty()) {
        promise->set_value(checkBus(address, bound));
        return;
    }
    common::runDetached(
        [promise, address, bound] { promise->set_value(checkBus(address, bound)); });
}

BusCheck CheckedBus::outcome() const { return check.get(); }

bool CheckedBus::isFinished() const {
    return check.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace desktop
