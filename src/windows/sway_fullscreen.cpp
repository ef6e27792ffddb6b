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
#include <utility>

#include "windows/sway_ipc.h"
#include "windows/warning_log.h"

namespace {

// A tree of a few hundred windows is well under this.
constexpr std::uint32_t kLongestAnswer = 16U << 20;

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
    connect(&events, &QLocalSocket::connected, this, [this] {
        events.write(sway_ipc::message(sway_ipc::kSubscribe, R"(["window","workspace"])"));
    });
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
        const auto taken = sway_ipc::takeMessage(eventBytes, payload, kLongestAnswer);
        if (taken == sway_ipc::Taken::Broken) {
            qCDebug(lcWarning, "not sway's events: no longer followed");
            stop();
            return;
        }
        if (taken == sway_ipc::Taken::NotYet) break;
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
    tree.write(sway_ipc::message(sway_ipc::kGetTree, {}));
}

void SwayFullScreen::onTree() {
    treeBytes += tree.readAll();
    QByteArray payload;
    for (;;) {
        const auto taken = sway_ipc::takeMessage(treeBytes, payload, kLongestAnswer);
        if (taken == sway_ipc::Taken::Broken) {
            qCDebug(lcWarning, "not sway's tree: no longer followed");
            stop();
            return;
        }
        if (taken == sway_ipc::Taken::NotYet) return;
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
