// The warning moved to its screen's output over sway's IPC socket.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/warning_sway.h"

#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "common/file_descriptor.h"
#include "windows/sway_ipc.h"

namespace {

Q_LOGGING_CATEGORY(lcSway, "sitback.warning.sway", QtWarningMsg)

// sway learns of a new X window a moment after X maps it: the command is
// tried again, on its answer, this many times.
constexpr int kTries = 40;
constexpr int kRetryMs = 50;
// What a peer may make us hold or wait for: sway's answers here are a few
// kilobytes; a placement that is not done by then is given up.
constexpr std::uint32_t kLongestAnswer = 1 << 20;
constexpr int kPlacementBoundMs = 5000;

// Moves one window to the output at `area` (in sway's layout, which is
// XWayland's screen) and makes it full screen there, on a connection of
// its own: asks for the outputs, then runs the command, again while sway
// does not know the window yet. Gone when done or failed.
class SwayPlacement : public QObject {
public:
    SwayPlacement(common::FileDescriptor connection, WId window, QRect area)
        : QObject(qApp),
          socket(std::move(connection)),
          answers(socket.get(), QSocketNotifier::Read, this),
          window(window),
          area(area) {
        // One at a time: a newer showing's placement replaces one still
        // waiting for a peer that does not answer.
        if (current) delete current.data();
        current = this;
        connect(&answers, &QSocketNotifier::activated, this, &SwayPlacement::readAnswers);
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, this, [this] {
            qCDebug(lcSway) << "sway did not finish answering in" << kPlacementBoundMs << "ms";
            finish();
        });
        bound.start(kPlacementBoundMs);
        send(sway_ipc::kGetOutputs, {});
    }

private:
    void send(std::uint32_t type, const QByteArray& payload) {
        const QByteArray message = sway_ipc::message(type, payload);
        if (::send(socket.get(), message.constData(), std::size_t(message.size()),
                   MSG_NOSIGNAL | MSG_DONTWAIT) != message.size()) {
            finish();
        }
    }

    void readAnswers() {
        char buffer[4096];
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0) {
            finish();
            return;
        }
        received.append(buffer, int(got));
        QByteArray payload;
        for (;;) {
            switch (sway_ipc::takeMessage(received, payload, kLongestAnswer)) {
                case sway_ipc::Taken::NotYet:
                    return;
                case sway_ipc::Taken::Broken:
                    qCDebug(lcSway, "not an answer of sway");
                    finish();
                    return;
                case sway_ipc::Taken::Message:
                    answered(payload);
                    break;
            }
        }
    }

    void answered(const QByteArray& payload) {
        const QJsonDocument answer = QJsonDocument::fromJson(payload);
        if (output.isEmpty()) {
            for (const auto& each : answer.array()) {
                const QJsonObject rect = each[QLatin1String("rect")].toObject();
                if (QRect(rect[QLatin1String("x")].toInt(), rect[QLatin1String("y")].toInt(),
                          rect[QLatin1String("width")].toInt(),
                          rect[QLatin1String("height")].toInt()) == area) {
                    output = each[QLatin1String("name")].toString();
                }
            }
            if (output.isEmpty()) {
                qCDebug(lcSway) << "no sway output at" << area;
                finish();
                return;
            }
            runCommand();
            return;
        }
        const bool found = !payload.contains("No matching node");
        qCDebug(lcSway).noquote() << "sway:" << payload;
        if (found || ++tries >= kTries) {
            finish();
            return;
        }
        QTimer::singleShot(kRetryMs, this, &SwayPlacement::runCommand);
    }

    void runCommand() {
        const QByteArray command = QStringLiteral(
                                       "[id=%1] fullscreen disable, move container to "
                                       "output \"%2\", fullscreen enable")
                                       .arg(window)
                                       .arg(output)
                                       .toUtf8();
        qCDebug(lcSway).noquote() << "asking sway:" << command;
        send(sway_ipc::kRunCommand, command);
    }

    void finish() {
        answers.setEnabled(false);
        bound.stop();
        // The connection closed now, not when the object goes.
        socket.reset();
        deleteLater();
    }

    static inline QPointer<SwayPlacement> current;

    common::FileDescriptor socket;
    QSocketNotifier answers;
    WId window;
    QRect area;
    QString output;
    QByteArray received;
    int tries = 0;
    QTimer bound;  // the whole placement's
};

}  // namespace

void placeOnSwayOutputNow(WId window, QRect area) {
    const QByteArray path = qgetenv("SWAYSOCK");
    sockaddr_un address{};
    if (path.isEmpty() || path.size() >= int(sizeof address.sun_path)) return;
    common::FileDescriptor connection(
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!connection.isOpen()) return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
        0) {
        qCDebug(lcSway) << "cannot reach sway at" << path;
        return;
    }
    new SwayPlacement(std::move(connection), window, area);
}

namespace {

// Waits for the window's first exposure: it is mapped then.
class ExposeWatch : public QObject {
public:
    ExposeWatch(QWidget& window, QWindow& handle) : QObject(&handle), window(&window) {
        handle.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* handle = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && handle && handle->isExposed() && window) {
            handle->removeEventFilter(this);
            if (QScreen* screen = window->screen())
                placeOnSwayOutputNow(handle->winId(), screen->geometry());
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window;
};

}  // namespace

void placeOnSwayOutput(QWidget& window) {
    if (qEnvironmentVariableIsEmpty("SWAYSOCK") ||
        QGuiApplication::platformName() != QLatin1String("xcb") || !window.windowHandle()) {
        return;
    }
    new ExposeWatch(window, *window.windowHandle());
}
