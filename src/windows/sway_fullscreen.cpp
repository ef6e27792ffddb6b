// Another program full screen under sway, followed over its IPC socket.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/sway_fullscreen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstdint>
#include <cstring>
#include <utility>

#include "windows/warning_log.h"

namespace {

// sway's (i3's) IPC: "i3-ipc", the payload's length and the message type
// (native 32-bit integers), then the payload.
constexpr char kMagic[] = "i3-ipc";
constexpr qsizetype kMagicSize = 6;
constexpr qsizetype kHeaderSize = kMagicSize + 4 + 4;
constexpr std::uint32_t kGetTree = 4;
constexpr std::uint32_t kSubscribe = 2;
// A tree of a few hundred windows is well under this.
constexpr std::uint32_t kLongestAnswer = 16U << 20;

QByteArray message(std::uint32_t type, const QByteArray& payload) {
    QByteArray bytes(kMagic, kMagicSize);
    const auto length = static_cast<std::uint32_t>(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char*>(&type), sizeof type);
    return bytes + payload;
}

enum class Taken { Message, NotYet, Broken };

// Takes the first whole message out of `bytes` into `payload`.
Taken takeMessage(QByteArray& bytes, QByteArray& payload) {
    if (bytes.size() < kHeaderSize) return Taken::NotYet;
    if (!bytes.startsWith(QByteArrayView(kMagic, kMagicSize))) return Taken::Broken;
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.constData() + kMagicSize, sizeof length);
    if (length > kLongestAnswer) return Taken::Broken;
    if (bytes.size() < kHeaderSize + qsizetype(length)) return Taken::NotYet;
    payload = bytes.mid(kHeaderSize, length);
    bytes.remove(0, kHeaderSize + length);
    return Taken::Message;
}

// A visible window of another process in a full-screen mode, in `node` or
// below it.
bool fullScreenIn(const QJsonObject& node, qint64 ownPid) {
    if (node.value(QLatin1String("fullscreen_mode")).toInt() > 0 &&
        node.value(QLatin1String("visible")).toBool() &&
        node.value(QLatin1String("pid")).toInteger(ownPid) != ownPid) {
        return true;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        const QJsonArray nodes = node.value(QLatin1String(children)).toArray();
        for (const QJsonValue child : nodes) {
            if (fullScreenIn(child.toObject(), ownPid)) return true;
        }
    }
    return false;
}

}  // namespace

SwayFullScreen::SwayFullScreen(const QString& socketPath, QObject* parent) : QObject(parent) {
    connect(&events, &QLocalSocket::readyRead, this, &SwayFullScreen::onEvents);
    connect(&tree, &QLocalSocket::readyRead, this, &SwayFullScreen::onTree);
    for (QLocalSocket* socket : {&events, &tree}) {
        connect(socket, &QLocalSocket::disconnected, this, &SwayFullScreen::stop);
        connect(socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
            qCDebug(lcWarning) << "sway's socket:" << events.errorString() << tree.errorString();
            stop();
        });
    }
    connect(&events, &QLocalSocket::connected, this,
            [this] { events.write(message(kSubscribe, R"(["window","workspace"])")); });
    connect(&tree, &QLocalSocket::connected, this, &SwayFullScreen::askForTree);
    events.connectToServer(socketPath);
    tree.connectToServer(socketPath);
}

SwayFullScreen::~SwayFullScreen() {
    // The sockets tell of their end as they go: not to this half-gone one.
    stopped = true;
    events.disconnect(this);
    tree.disconnect(this);
}

bool SwayFullScreen::following() const {
    return events.state() != QLocalSocket::UnconnectedState &&
           tree.state() != QLocalSocket::UnconnectedState;
}

void SwayFullScreen::onEvents() {
    eventBytes += events.readAll();
    QByteArray payload;
    bool changed = false;
    for (;;) {
        const Taken taken = takeMessage(eventBytes, payload);
        if (taken == Taken::Broken) {
            qCDebug(lcWarning, "not sway's events: no longer followed");
            stop();
            return;
        }
        if (taken == Taken::NotYet) break;
        // The subscription's answer, or an event: either may change it.
        changed = true;
    }
    if (changed) askForTree();
}

void SwayFullScreen::askForTree() {
    if (tree.state() != QLocalSocket::ConnectedState) return;
    // One question at a time; an event meanwhile asks once more after it.
    if (treeAsked) {
        askAgain = true;
        return;
    }
    treeAsked = true;
    tree.write(message(kGetTree, {}));
}

void SwayFullScreen::onTree() {
    treeBytes += tree.readAll();
    QByteArray payload;
    for (;;) {
        const Taken taken = takeMessage(treeBytes, payload);
        if (taken == Taken::Broken) {
            qCDebug(lcWarning, "not sway's tree: no longer followed");
            stop();
            return;
        }
        if (taken == Taken::NotYet) return;
        treeAsked = false;
        ++treesRead;
        const bool now = fullScreenIn(QJsonDocument::fromJson(payload).object(),
                                      QCoreApplication::applicationPid());
        if (now != fullScreen) qCDebug(lcWarning, "another window full screen: %d", int(now));
        fullScreen = now;
        if (std::exchange(askAgain, false)) askForTree();
    }
}

void SwayFullScreen::stop() {
    // (Closing a socket tells of its disconnection, which comes back here.)
    if (std::exchange(stopped, true)) return;
    fullScreen = false;
    eventBytes.clear();
    treeBytes.clear();
    events.abort();
    tree.abort();
}

SwayFullScreen* swayFullScreen() {
    static SwayFullScreen* follower = nullptr;
    if (follower) return follower;
    const QString socket = qEnvironmentVariable("SWAYSOCK");
    if (socket.isEmpty() || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return nullptr;
    }
    follower = new SwayFullScreen(socket, qApp);
    return follower;
}
