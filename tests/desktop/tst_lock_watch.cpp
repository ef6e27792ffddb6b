// The lock watch against real buses: two private dbus-daemons per test, one
// as the session bus and one standing in for the system bus, with a fake
// logind and fake screensavers on them.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QLocalServer>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/prctl.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "desktop/lock_watch.h"
#include "startup/desktop_session.h"
#include "support/fake_buses.h"

using namespace fake_buses;

class LockWatchTest : public QObject {
    Q_OBJECT

    BusConfig config;
    PrivateBuses buses;
    QString sessionAddress, systemAddress;

    void useBuses(const QString& session, const QString& system) {
        if (session.isEmpty()) {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        } else {
            qputenv("DBUS_SESSION_BUS_ADDRESS", session.toUtf8());
        }
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", system.toUtf8());
    }

private slots:
    void initTestCase() { QVERIFY(config.write()); }

    void init() {
        QVERIFY(buses.start(config.path));
        sessionAddress = buses.sessionAddress;
        systemAddress = buses.systemAddress;
        qunsetenv("XDG_SESSION_ID");
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void cleanup() { buses.stop(); }

    void logindLockedAtStart() {
        FakeLogind logind;
        logind.hint = true;
        logind.start(systemAddress);
        desktop::LockWatch watch;
        QSignalSpy spy(&watch, &desktop::LockWatch::lockedChanged);
        QTRY_VERIFY(watch.isLocked());
        QCOMPARE(watch.sessionPath(), kOurSession);
        QCOMPARE(spy.count(), 1);
    }

    // Settled once every source has answered, with the state at start known
    // by then.
    void settlesWithTheStateAtStart() {
        FakeLogind logind;
        logind.hint = true;
        logind.start(systemAddress);
        FakeScreenSaver saver;
        saver.start(sessionAddress, QStringLiteral("org.gnome.ScreenSaver"),
                    QStringLiteral("saver"), {QStringLiteral("/org/gnome/ScreenSaver")});
        desktop::LockWatch watch;
        std::optional<bool> lockedWhenSettled;
        connect(&watch, &desktop::LockWatch::settled, this,
                [&] { lockedWhenSettled = watch.isLocked(); });
        QTRY_VERIFY(lockedWhenSettled.has_value());
        QVERIFY(*lockedWhenSettled);
        QCOMPARE(saver.object.calls(QStringLiteral("GetActive")), 1);
        QCOMPARE(logind.session.calls(QStringLiteral("Get")), 1);
    }

    // A bus that takes connections and never answers is left out: the watch
    // settles, the other bus still counts, and the watch goes at once.
    void silentBusIsLeftOut() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QLocalServer silent;  // takes connections, says nothing
        QVERIFY(silent.listen(folder.filePath(QStringLiteral("bus"))));
        useBuses(sessionAddress, unixPathAddress(silent.fullServerName()));
        FakeScreenSaver saver;
        saver.active = true;
        saver.start(sessionAddress, QStringLiteral("org.gnome.ScreenSaver"),
                    QStringLiteral("saver"), {QStringLiteral("/org/gnome/ScreenSaver")});
        auto watch = std::make_unique<desktop::LockWatch>();
        QTRY_VERIFY(watch->isSettled());
        QVERIFY(watch->isLocked());
        QVERIFY(watch->sessionPath().isEmpty());
        watch.reset();
    }

    void logindLockAndUnlock() {
        FakeLogind logind;
        logind.start(systemAddress);
        desktop::LockWatch watch;
        QSignalSpy spy(&watch, &desktop::LockWatch::lockedChanged);
        // Once the hint was read, our match rule for its changes is in place.
        QTRY_COMPARE(logind.session.calls(QStringLiteral("Get")), 1);
        QVERIFY(!watch.isLocked());

        logind.peer->emitSignal(kOurSession, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("PropertiesChanged"), hintChanged(true));
        QTRY_VERIFY(watch.isLocked());
        logind.peer->emitSignal(kOurSession, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("PropertiesChanged"), hintChanged(false));
        QTRY_VERIFY(!watch.isLocked());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
    }

    void logindHintReadAgainWhenInvalidated() {
        FakeLogind logind;
        logind.start(systemAddress);
        desktop::LockWatch watch;
        QTRY_COMPARE(logind.session.calls(QStringLiteral("Get")), 1);
        logind.hint = true;
        logind.peer->emitSignal(kOurSession, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("PropertiesChanged"), hintInvalidated());
        QTRY_VERIFY(watch.isLocked());
        QCOMPARE(logind.session.calls(QStringLiteral("Get")), 2);
    }

    // Started by a systemd user manager, our process is in no session; the
    // session id from the login finds it instead.
    void logindSessionFoundBySessionId() {
        FakeLogind logind;
        logind.findByPid = false;
        logind.hint = true;
        logind.start(systemAddress);
        qputenv("XDG_SESSION_ID", "c7");
        desktop::LockWatch watch;
        QTRY_VERIFY(watch.isLocked());
        QCOMPARE(logind.sessionIdAsked, QStringLiteral("c7"));
        QCOMPARE(watch.sessionPath(), kOurSession);
    }

    void logindWithoutSession() {
        FakeLogind logind;
        logind.findByPid = false;
        logind.start(systemAddress);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        desktop::LockWatch watch;
        QTRY_COMPARE(logind.manager.calls(QStringLiteral("GetSessionByPID")), 1);
        QCOMPARE(logind.manager.calls(QStringLiteral("GetSession")), 0);
        QVERIFY(watch.sessionPath().isEmpty());
        QVERIFY(!watch.isLocked());
    }

    // A PropertiesChanged from another session's path, or from a client
    // that is not logind, must not lock us. To know the watch has seen it,
    // logind then invalidates our hint: the watch asks for it again (that
    // call is left unanswered, so the state stays what the signals made it).
    void logindIgnoresOthers_data() {
        QTest::addColumn<bool>("fromStranger");
        QTest::addColumn<QString>("path");
        QTest::newRow("another session") << false << kOtherSession;
        QTest::newRow("not logind") << true << kOurSession;
    }
    void logindIgnoresOthers() {
        QFETCH(bool, fromStranger);
        QFETCH(QString, path);
        FakeLogind logind;
        logind.start(systemAddress);
        Peer stranger(systemAddress, QStringLiteral("stranger"));
        desktop::LockWatch watch;
        QSignalSpy spy(&watch, &desktop::LockWatch::lockedChanged);
        QTRY_COMPARE(logind.session.calls(QStringLiteral("Get")), 1);

        Peer& sender = fromStranger ? stranger : *logind.peer;
        sender.emitSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                          QStringLiteral("PropertiesChanged"), hintChanged(true));
        sender.flush();
        logind.answerHint = false;
        logind.peer->emitSignal(kOurSession, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("PropertiesChanged"), hintInvalidated());
        QTRY_COMPARE(logind.session.calls(QStringLiteral("Get")), 2);
        QVERIFY(!watch.isLocked());
        QCOMPARE(spy.count(), 0);
    }

    void screenSaver_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("activeAtStart");
        const QString freedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
        QTest::newRow("freedesktop") << freedesktop << "/org/freedesktop/ScreenSaver" << false;
        QTest::newRow("freedesktop, short path") << freedesktop << "/ScreenSaver" << false;
        QTest::newRow("freedesktop, active at start") << freedesktop << "/ScreenSaver" << true;
        QTest::newRow("gnome") << "org.gnome.ScreenSaver"
                               << "/org/gnome/ScreenSaver" << false;
        QTest::newRow("gnome, active at start") << "org.gnome.ScreenSaver"
                                                << "/org/gnome/ScreenSaver" << true;
        QTest::newRow("cinnamon") << "org.cinnamon.ScreenSaver"
                                  << "/org/cinnamon/ScreenSaver" << false;
        QTest::newRow("mate") << "org.mate.ScreenSaver"
                              << "/org/mate/ScreenSaver" << false;
    }
    void screenSaver() {
        QFETCH(QString, service);
        QFETCH(QString, path);
        QFETCH(bool, activeAtStart);
        FakeScreenSaver saver;
        saver.active = activeAtStart;
        saver.start(sessionAddress, service, QStringLiteral("saver"), {path});
        desktop::LockWatch watch;
        QSignalSpy spy(&watch, &desktop::LockWatch::lockedChanged);
        QTRY_VERIFY(saver.object.calls(QStringLiteral("GetActive")) >= 1);
        QTRY_COMPARE(watch.isLocked(), activeAtStart);

        saver.emitActive(path, !activeAtStart);
        QTRY_COMPARE(watch.isLocked(), !activeAtStart);
        saver.emitActive(path, activeAtStart);
        QTRY_COMPARE(watch.isLocked(), activeAtStart);
        QCOMPARE(spy.count(), activeAtStart ? 3 : 2);
    }

    // ActiveChanged from a client that does not own the screensaver's name
    // is ignored, even when it owns another screensaver's name. Another
    // screensaver (cinnamon) then locks and unlocks: had the stray signal
    // counted, the screen would stay locked.
    void screenSaverIgnoresStrangers_data() {
        QTest::addColumn<bool>("senderOwnsMate");
        QTest::newRow("a stranger") << false;
        QTest::newRow("the owner of another screensaver") << true;
    }
    void screenSaverIgnoresStrangers() {
        QFETCH(bool, senderOwnsMate);
        FakeScreenSaver gnome, mate, cinnamon;
        gnome.start(sessionAddress, QStringLiteral("org.gnome.ScreenSaver"),
                    QStringLiteral("gnome"), {QStringLiteral("/org/gnome/ScreenSaver")});
        mate.start(sessionAddress, QStringLiteral("org.mate.ScreenSaver"), QStringLiteral("mate"),
                   {QStringLiteral("/org/mate/ScreenSaver")});
        cinnamon.start(sessionAddress, QStringLiteral("org.cinnamon.ScreenSaver"),
                       QStringLiteral("cinnamon"), {QStringLiteral("/org/cinnamon/ScreenSaver")});
        Peer stranger(sessionAddress, QStringLiteral("stranger"));
        desktop::LockWatch watch;
        QSignalSpy spy(&watch, &desktop::LockWatch::lockedChanged);
        QTRY_VERIFY(cinnamon.object.calls(QStringLiteral("GetActive")) >= 1);
        QTRY_VERIFY(gnome.object.calls(QStringLiteral("GetActive")) >= 1);

        Peer& sender = senderOwnsMate ? *mate.peer : stranger;
        sender.emitSignal(QStringLiteral("/org/gnome/ScreenSaver"),
                          QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("ActiveChanged"),
                          {true});
        sender.flush();
        cinnamon.emitActive(QStringLiteral("/org/cinnamon/ScreenSaver"), true);
        QTRY_VERIFY(watch.isLocked());
        cinnamon.emitActive(QStringLiteral("/org/cinnamon/ScreenSaver"), false);
        QTRY_VERIFY(!watch.isLocked());
        QCOMPARE(spy.count(), 2);
    }

    // Locked while any source says so. The two sources sit on different
    // buses, whose messages reach the watch in no fixed order, so each step
    // waits until the watch has seen it: logind's by a re-read of its hint
    // (left unanswered), the screensaver's by another screensaver appearing
    // on the same bus, which the watch then asks for its state.
    void sourcesCombine() {
        FakeLogind logind;
        logind.start(systemAddress);
        FakeScreenSaver saver;
        saver.start(sessionAddress, QStringLiteral("org.freedesktop.ScreenSaver"),
                    QStringLiteral("saver"), {QStringLiteral("/ScreenSaver")});
        desktop::LockWatch watch;
        QSignalSpy spy(&watch, &desktop::LockWatch::lockedChanged);
        QTRY_COMPARE(logind.session.calls(QStringLiteral("Get")), 1);
        QTRY_COMPARE(saver.object.calls(QStringLiteral("GetActive")), 1);

        saver.emitActive(QStringLiteral("/ScreenSaver"), true);
        QTRY_VERIFY(watch.isLocked());

        logind.peer->emitSignal(kOurSession, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("PropertiesChanged"), hintChanged(true));
        logind.answerHint = false;
        logind.peer->emitSignal(kOurSession, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("PropertiesChanged"), hintInvalidated());
        QTRY_COMPARE(logind.session.calls(QStringLiteral("Get")), 2);
        QVERIFY(watch.isLocked());

        // The screensaver goes inactive; logind still says locked.
        saver.emitActive(QStringLiteral("/ScreenSaver"), false);
        saver.peer->flush();
        FakeScreenSaver marker;
        marker.start(sessionAddress, QStringLiteral("org.mate.ScreenSaver"),
                     QStringLiteral("marker"), {QStringLiteral("/org/mate/ScreenSaver")});
        QTRY_COMPARE(marker.object.calls(QStringLiteral("GetActive")), 1);
        QVERIFY(watch.isLocked());

        logind.peer->emitSignal(kOurSession, QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("PropertiesChanged"), hintChanged(false));
        QTRY_VERIFY(!watch.isLocked());
        QCOMPARE(spy.count(), 2);
    }

    // A screensaver that leaves the bus no longer counts; whoever takes its
    // name next is asked for its state.
    void ownerLeavesAndAnotherComes() {
        auto first = std::make_unique<FakeScreenSaver>();
        first->start(sessionAddress, QStringLiteral("org.gnome.ScreenSaver"),
                     QStringLiteral("first"), {QStringLiteral("/org/gnome/ScreenSaver")});
        first->active = true;
        desktop::LockWatch watch;
        QTRY_VERIFY(watch.isLocked());

        first.reset();
        QTRY_VERIFY(!watch.isLocked());

        FakeScreenSaver second;
        second.active = true;
        second.start(sessionAddress, QStringLiteral("org.gnome.ScreenSaver"),
                     QStringLiteral("second"), {QStringLiteral("/org/gnome/ScreenSaver")});
        QTRY_VERIFY(watch.isLocked());
        second.emitActive(QStringLiteral("/org/gnome/ScreenSaver"), false);
        QTRY_VERIFY(!watch.isLocked());
    }

    // Services that never answer hold up nothing: the event loop runs and
    // the other sources still work.
    void unansweredServicesFreezeNothing() {
        FakeLogind logind;
        logind.answerPid = false;
        logind.start(systemAddress);
        FakeScreenSaver silent, gnome;
        silent.answer = false;
        silent.start(sessionAddress, QStringLiteral("org.freedesktop.ScreenSaver"),
                     QStringLiteral("silent"), {QStringLiteral("/org/freedesktop/ScreenSaver")});
        gnome.start(sessionAddress, QStringLiteral("org.gnome.ScreenSaver"),
                    QStringLiteral("gnome"), {QStringLiteral("/org/gnome/ScreenSaver")});
        desktop::LockWatch watch;
        QTRY_COMPARE(logind.manager.calls(QStringLiteral("GetSessionByPID")), 1);
        QTRY_COMPARE(silent.object.calls(QStringLiteral("GetActive")), 1);
        QTRY_COMPARE(gnome.object.calls(QStringLiteral("GetActive")), 1);

        gnome.emitActive(QStringLiteral("/org/gnome/ScreenSaver"), true);
        QTRY_VERIFY(watch.isLocked());
        gnome.emitActive(QStringLiteral("/org/gnome/ScreenSaver"), false);
        QTRY_VERIFY(!watch.isLocked());
        QVERIFY(watch.sessionPath().isEmpty());
    }

    // Without DBUS_SESSION_BUS_ADDRESS the session bus is the socket
    // $XDG_RUNTIME_DIR/bus, when there is one.
    void sessionBusFromRuntimeFolder() {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcess daemon;
        const QString address =
            startDaemon(daemon, config.path,
                        {QStringLiteral("--address=") + unixPathAddress(runtime.filePath("bus"))});
        QVERIFY(!address.isEmpty());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

        FakeScreenSaver saver;
        saver.active = true;
        saver.start(address, QStringLiteral("org.mate.ScreenSaver"), QStringLiteral("saver"),
                    {QStringLiteral("/org/mate/ScreenSaver")});
        desktop::LockWatch watch;
        QTRY_VERIFY(watch.isLocked());
        saver.peer.reset();
        stopDaemon(daemon);
    }

    // No session bus, no system bus, an X display set: not locked, nothing
    // printed, no bus launched.
    void noBusAtAll() {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        useBuses(QString(), unixPathAddress(runtime.filePath("no-such-socket")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qputenv("DISPLAY", ":99");
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        {
            desktop::LockWatch watch;
            QSignalSpy spy(&watch, &desktop::LockWatch::lockedChanged);
            QCoreApplication::processEvents();
            QVERIFY(!watch.isLocked());
            QVERIFY(watch.sessionPath().isEmpty());
            QCOMPARE(spy.count(), 0);
        }
        qunsetenv("DISPLAY");
    }

    void sessionBusAddress_data() {
        QTest::addColumn<QByteArray>("environment");  // DBUS_SESSION_BUS_ADDRESS
        QTest::addColumn<QString>("runtimeName");     // folder inside a temporary one
        QTest::addColumn<bool>("withSocket");         // a socket named "bus" in it
        QTest::addColumn<QString>("expected");        // %1: the temporary folder
        QTest::newRow("from the environment")
            << QByteArray("unix:path=/tmp/x") << "run" << true << "unix:path=/tmp/x";
        QTest::newRow("runtime socket") << QByteArray() << "run" << true << "unix:path=%1/run/bus";
        QTest::newRow("runtime socket, escaped")
            << QByteArray() << "a b,c~" << true << "unix:path=%1/a%20b%2cc%7e/bus";
        QTest::newRow("no runtime socket") << QByteArray() << "run" << false << "";
    }
    void sessionBusAddress() {
        QFETCH(QByteArray, environment);
        QFETCH(QString, runtimeName);
        QFETCH(bool, withSocket);
        QFETCH(QString, expected);
        QTemporaryDir parent;
        QVERIFY(parent.isValid());
        const QString runtime = parent.filePath(runtimeName);
        QVERIFY(QDir().mkpath(runtime));
        QLocalServer socket;
        if (withSocket) QVERIFY(socket.listen(runtime + QStringLiteral("/bus")));
        if (environment.isEmpty()) {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        } else {
            qputenv("DBUS_SESSION_BUS_ADDRESS", environment);
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        QCOMPARE(QString::fromLocal8Bit(
                     startup::sessionBusAddress(startup::SessionEnvironment::current())),
                 expected.contains(QLatin1String("%1"))
                     ? expected.arg(escapedAddressValue(parent.path()))
                     : expected);
    }
};

QTEST_GUILESS_MAIN(LockWatchTest)
#include "tst_lock_watch.moc"
