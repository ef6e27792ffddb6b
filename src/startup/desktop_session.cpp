// What start-up learns about the desktop session from the environment.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/desktop_session.h"

#include <QFileInfo>
#include <QList>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace startup {

namespace {

QString environment(const char* name) { return qEnvironmentVariable(name); }

// Where libwayland looks for the compositor: WAYLAND_DISPLAY (wayland-0 by
// default) inside XDG_RUNTIME_DIR, or WAYLAND_DISPLAY itself when it is an
// absolute path. Empty when it cannot tell (no XDG_RUNTIME_DIR).
QString waylandSocketPath(const SessionEnvironment& session) {
    QString name =
        session.waylandDisplay.isEmpty() ? QStringLiteral("wayland-0") : session.waylandDisplay;
    if (name.startsWith(QLatin1Char('/'))) return name;
    if (session.runtimeDir.isEmpty()) return {};
    return session.runtimeDir + QLatin1Char('/') + name;
}

// Why `platform` cannot open a display here; empty when it can, or when it
// is a platform that needs none.
QString whyNoDisplay(const QString& platform, const SessionEnvironment& session,
                     const std::function<bool(const QString&)>& exists) {
    if (platform == QLatin1String("xcb")) {
        return session.display.isEmpty() ? QStringLiteral("DISPLAY is not set") : QString();
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        if (!session.waylandSocket.isEmpty()) return {};
        const QString socket = waylandSocketPath(session);
        if (socket.isEmpty()) return QStringLiteral("XDG_RUNTIME_DIR is not set");
        return exists(socket) ? QString() : QStringLiteral("no Wayland compositor at ") + socket;
    }
    return {};
}

// Escapes a value for a D-Bus address: bytes other than letters, digits
// and -_/.\* become %XX.
QByteArray escapeAddressValue(const QByteArray& value) {
    static const QByteArray kPlain = QByteArrayLiteral("-_/.\\*");
    QByteArray escaped;
    for (const char c : value) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || kPlain.contains(c);
        if (plain) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        }
    }
    return escaped;
}

// What Qt logs while the platform plugin starts.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QByteArray file;
    QByteArray function;
    int line;
    QString text;
};
QList<HeldMessage> heldMessages;
QtMessageHandler previousHandler = nullptr;

void holdOrFail(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        heldMessages.append(
            {type, context.category, context.file, context.function, context.line, text});
        return;
    }
    // The platform plugin could not start. What Qt said first names the
    // cause ("could not connect to display :5"); the fatal message itself
    // only says that no plugin could be started.
    QString reason = heldMessages.isEmpty() ? text : heldMessages.first().text;
    reason = reason.section(QLatin1Char('\n'), 0, 0).trimmed();
    std::fprintf(stderr,
                 "sitback: cannot open the display (%s); run sitback inside a desktop session\n",
                 reason.toLocal8Bit().constData());
    std::fflush(stderr);
    // Inside QApplication's constructor: nothing to close or save yet.
    _exit(1);
}

}  // namespace

SessionEnvironment SessionEnvironment::current() {
    SessionEnvironment session;
    session.platform = environment("QT_QPA_PLATFORM");
    session.display = environment("DISPLAY");
    session.waylandDisplay = environment("WAYLAND_DISPLAY");
    session.waylandSocket = environment("WAYLAND_SOCKET");
    session.runtimeDir = environment("XDG_RUNTIME_DIR");
    session.sessionBus = environment("DBUS_SESSION_BUS_ADDRESS");
    return session;
}

QString defaultPlatform(const SessionEnvironment& session) {
    if (!session.display.isEmpty()) return QStringLiteral("xcb");
    if (!session.waylandDisplay.isEmpty() || !session.waylandSocket.isEmpty()) {
        return QStringLiteral("wayland");
    }
    return {};
}

QString missingDisplayMessage(const SessionEnvironment& session,
                              const std::function<bool(const QString&)>& exists) {
    if (session.platform.isEmpty()) {
        const QString platform = defaultPlatform(session);
        if (platform.isEmpty()) {
            return QStringLiteral(
                "sitback: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; run sitback "
                "inside a desktop session");
        }
        const QString why = whyNoDisplay(platform, session, exists);
        return why.isEmpty() ? QString()
                             : QStringLiteral(
                                   "sitback: no display: %1; run sitback inside a "
                                   "desktop session")
                                   .arg(why);
    }
    // The user's choice: a list of platforms tried in turn, each with
    // options after a colon ("wayland;xcb", "xcb:nograb").
    QString firstReason;
    for (const QString& entry : session.platform.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString why = whyNoDisplay(entry.section(QLatin1Char(':'), 0, 0), session, exists);
        if (why.isEmpty()) return {};
        if (firstReason.isEmpty()) firstReason = why;
    }
    if (firstReason.isEmpty()) return {};
    return QStringLiteral("sitback: no display for QT_QPA_PLATFORM=%1: %2")
        .arg(session.platform, firstReason);
}

QString missingDisplayMessage(const SessionEnvironment& session) {
    return missingDisplayMessage(session,
                                 [](const QString& path) { return QFileInfo::exists(path); });
}

QByteArray sessionBusAddress(const SessionEnvironment& session, unsigned int uid,
                             const std::function<bool(const QByteArray& path)>& isUsersSocket) {
    if (session.sessionBus == QLatin1String(kNoBusAddress)) return {};
    if (!session.sessionBus.isEmpty()) return session.sessionBus.toLocal8Bit();
    const QByteArray runtimeDir = session.runtimeDir.isEmpty()
                                      ? QByteArrayLiteral("/run/user/") + QByteArray::number(uid)
                                      : session.runtimeDir.toLocal8Bit();
    const QByteArray socket = runtimeDir + "/bus";
    if (!isUsersSocket(socket)) return {};
    return QByteArrayLiteral("unix:path=") + escapeAddressValue(socket);
}

QByteArray sessionBusAddress(const SessionEnvironment& session) {
    const uid_t uid = ::getuid();
    return sessionBusAddress(session, uid, [uid](const QByteArray& path) {
        struct stat info = {};
        return ::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
               info.st_uid == uid;
    });
}

PlatformStartGuard::PlatformStartGuard() {
    heldMessages.clear();
    previousHandler = qInstallMessageHandler(holdOrFail);
}

PlatformStartGuard::~PlatformStartGuard() {
    qInstallMessageHandler(previousHandler);
    const QList<HeldMessage> held = std::exchange(heldMessages, {});
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(message.file.constData(), message.line,
                                         message.function.constData(),
                                         message.category.constData());
        previousHandler(message.type, context, message.text);
    }
}

}  // namespace startup
