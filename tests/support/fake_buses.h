#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Private D-Bus daemons and fake desktop services for tests: a logind that
// finds our session and has its LockedHint, screensavers with GetActive,
// and the clients that own their names. Each test starts its own daemons.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/prctl.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace fake_buses {

const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kOurSession = QStringLiteral("/org/freedesktop/login1/session/_31");
const QString kOtherSession = QStringLiteral("/org/freedesktop/login1/session/_32");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// An object on a bus whose answers the test decides: `answer` gets each
// method call and returns the reply, or nothing to leave the call
// unanswered for good.
class FakeObject : public QDBusVirtualObject {
public:
    using Answer = std::function<std::optional<QDBusMessage>(const QDBusMessage&)>;
    explicit FakeObject(Answer answer) : answer(std::move(answer)) {}

    int calls(const QString& member) const {
        QMutexLocker lock(&mutex);
        const auto found = callCounts.find(member);
        return found == callCounts.end() ? 0 : found->second;
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        const std::optional<QDBusMessage> reply = answer(message);
        if (reply) QDBusConnection(connection).send(*reply);
        QMutexLocker lock(&mutex);
        ++callCounts[message.member()];
        return true;
    }

private:
    Answer answer;
    mutable QMutex mutex;
    std::map<QString, int> callCounts;
};

// One client of a bus: a fake service, or a stranger.
class Peer {
public:
    Peer(const QString& address, const QString& name)
        : name(name), bus(QDBusConnection::connectToBus(address, name)) {}
    ~Peer() {
        bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
    }

    bool own(const QString& service) {
        return bus.interface()->registerService(service).value() ==
               QDBusConnectionInterface::ServiceRegistered;
    }
    void emitSignal(const QString& path, const QString& interface, const QString& member,
                    const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, member);
        message.setArguments(arguments);
        QVERIFY(bus.send(message));
    }
    // Returns once the bus has routed everything this peer sent before: the
    // bus handles one client's messages in order.
    void flush() {
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    }

    const QString name;
    QDBusConnection bus;
};

QVariantList hintChanged(bool value) {
    return {kSessionInterface, QVariantMap{{QStringLiteral("LockedHint"), value}}, QStringList()};
}

QVariantList hintInvalidated() {
    return {kSessionInterface, QVariantMap(), QStringList{QStringLiteral("LockedHint")}};
}

// logind as far as we use it: the manager finds our session, the session
// has a LockedHint.
struct FakeLogind {
    std::atomic<bool> hint{false};
    std::atomic<bool> findByPid{true};   // false: GetSessionByPID fails
    std::atomic<bool> answerPid{true};   // false: GetSessionByPID never answers
    std::atomic<bool> answerHint{true};  // false: Get never answers
    QString sessionIdAsked;              // the argument of GetSession

    FakeObject manager{[this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
        if (call.member() == QLatin1String("GetSessionByPID")) {
            if (!answerPid) return std::nullopt;
            if (!findByPid) {
                return call.createErrorReply(
                    QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                    QStringLiteral("PID does not belong to any known session"));
            }
            return call.createReply(QVariant::fromValue(QDBusObjectPath(kOurSession)));
        }
        if (call.member() == QLatin1String("GetSession")) {
            sessionIdAsked = call.arguments().value(0).toString();
            return call.createReply(QVariant::fromValue(QDBusObjectPath(kOurSession)));
        }
        return call.createErrorReply(QDBusError::UnknownMethod, call.member());
    }};
    FakeObject session{[this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
        if (call.member() == QLatin1String("Get") &&
            call.arguments() == QVariantList{kSessionInterface, QStringLiteral("LockedHint")}) {
            if (!answerHint) return std::nullopt;
            return call.createReply(QVariant::fromValue(QDBusVariant(bool(hint))));
        }
        return call.createErrorReply(QDBusError::UnknownMethod, call.member());
    }};
    std::unique_ptr<Peer> peer;

    void start(const QString& address) {
        peer = std::make_unique<Peer>(address, QStringLiteral("fake-logind"));
        QVERIFY(peer->bus.registerVirtualObject(kManagerPath, &manager));
        QVERIFY(peer->bus.registerVirtualObject(kOurSession, &session));
        QVERIFY(peer->own(QStringLiteral("org.freedesktop.login1")));
    }
};

// A screensaver with GetActive on every path it is asked on.
struct FakeScreenSaver {
    std::atomic<bool> active{false};
    std::atomic<bool> answer{true};  // false: GetActive never answers
    FakeObject object{[this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
        if (call.member() != QLatin1String("GetActive")) {
            return call.createErrorReply(QDBusError::UnknownMethod, call.member());
        }
        if (!answer) return std::nullopt;
        return call.createReply(bool(active));
    }};
    std::unique_ptr<Peer> peer;
    QString service;

    void start(const QString& address, const QString& serviceName, const QString& connection,
               const QStringList& paths) {
        service = serviceName;
        peer = std::make_unique<Peer>(address, connection);
        for (const QString& path : paths) QVERIFY(peer->bus.registerVirtualObject(path, &object));
        QVERIFY(peer->own(service));
    }
    void emitActive(const QString& path, bool value) {
        peer->emitSignal(path, service, QStringLiteral("ActiveChanged"), {value});
    }
};

const QStringList kAllSaverPaths{
    QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver"),
    QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("/org/cinnamon/ScreenSaver"),
    QStringLiteral("/org/mate/ScreenSaver")};

// The address of a bus at the socket `path`, its bytes escaped as an
// address value needs them (a temporary folder may hold a space), as the
// program escapes them: all but letters, digits and -_/.\* as %xx.
inline QString escapedAddressValue(const QString& path) {
    QString escaped;
    for (const char c : QFile::encodeName(path)) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::strchr("-_/.\\*", c)) {
            escaped += QLatin1Char(c);
        } else {
            escaped += QStringLiteral("%%1").arg(static_cast<unsigned char>(c), 2, 16, QChar(u'0'));
        }
    }
    return escaped;
}
inline QString unixPathAddress(const QString& path) {
    return QStringLiteral("unix:path=") + escapedAddressValue(path);
}

// A bus that lets every client own any name and talk to anyone.
const char* const kBusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:tmpdir=/tmp</listen>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

// A dbus-daemon of our own, gone with the test even when it crashes.
QString startDaemon(QProcess& daemon, const QString& configFile, const QStringList& extra = {}) {
    daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    daemon.start(QStringLiteral("dbus-daemon"),
                 QStringList{QStringLiteral("--config-file=") + configFile,
                             QStringLiteral("--nofork"), QStringLiteral("--print-address")} +
                     extra);
    if (!daemon.waitForStarted(10000)) return {};
    while (!daemon.canReadLine()) {
        if (!daemon.waitForReadyRead(10000)) return {};
    }
    return QString::fromUtf8(daemon.readLine()).trimmed();
}

void stopDaemon(QProcess& daemon) {
    if (daemon.state() == QProcess::NotRunning) return;
    daemon.terminate();
    if (!daemon.waitForFinished(5000)) daemon.kill();
    daemon.waitForFinished();
}

// startDaemon()'s configuration, in a folder of its own.
struct BusConfig {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("bus.conf"));

    bool write() {
        QFile file(path);
        return folder.isValid() && file.open(QIODevice::WriteOnly) && file.write(kBusConfig) > 0;
    }
};

// A session bus and a system bus of the test's own, named in the
// environment (DBUS_SESSION_BUS_ADDRESS, DBUS_SYSTEM_BUS_ADDRESS).
struct PrivateBuses {
    QProcess sessionDaemon, systemDaemon;
    QString sessionAddress, systemAddress;

    bool start(const QString& configFile) {
        sessionAddress = startDaemon(sessionDaemon, configFile);
        systemAddress = startDaemon(systemDaemon, configFile);
        if (sessionAddress.isEmpty() || systemAddress.isEmpty()) return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", sessionAddress.toUtf8());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", systemAddress.toUtf8());
        return true;
    }
    void stop() {
        stopDaemon(sessionDaemon);
        stopDaemon(systemDaemon);
    }
};

}  // namespace fake_buses
