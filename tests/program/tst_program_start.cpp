// The real program at start, in a small desktop of its own (run-in-desktop.sh:
// an X server and a session bus): a bus that takes connections and never
// answers holds up neither the window nor the exit, and a later start while
// the first one asks for a camera says what happens instead of "shown", and a
// desktop service that owns its name but never answers holds up neither.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "support/fake_buses.h"

namespace {

// Bounds for a failing run only: a hung bus used to hold the program for
// 25 s a call.
constexpr int kWindowBoundMs = 15000;
constexpr int kExitBoundMs = 10000;

// A socket that takes every connection and never says a word.
class SilentBus {
public:
    explicit SilentBus(const QString& path) {
        server.listen(path);
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* client = server.nextPendingConnection()) clients.push_back(client);
        });
    }
    bool isListening() const { return server.isListening(); }
    QString address() const { return fake_buses::unixPathAddress(server.fullServerName()); }

private:
    QLocalServer server;
    std::vector<QLocalSocket*> clients;
};

// The id of a window of process `pid` that is on the screen; empty if none.
QString visibleWindowOf(qint64 pid) {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(pid)});
    if (!search.waitForFinished(10000)) return {};
    return QString::fromLatin1(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
}

// The title of window `id`.
QString titleOf(const QString& id) {
    QProcess name;
    name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id});
    if (!name.waitForFinished(10000)) return {};
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

// Asks window `id` to close, as a window manager's close button does.
bool askToClose(const QString& id) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return false;
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id.toUInt();
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Checked: the round trip makes sure the server has taken the request
    // before this connection goes (a plain flush may lose it).
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char*>(&event)));
    const bool sent = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

}  // namespace

class ProgramStartTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder;

    // The program's environment: a runtime folder of the test's own, and a
    // folder for its history.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           folder.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"),
                           folder.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("sitback.*.debug=true"));
        return environment;
    }

    static void start(QProcess& program, const QProcessEnvironment& environment,
                      const QStringList& arguments) {
        program.setProcessEnvironment(environment);
        program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        program.start(QStringLiteral(SITBACK_BINARY), arguments);
    }

private slots:
    void initTestCase() {
        QVERIFY(folder.isValid());
        QVERIFY(QDir().mkdir(folder.filePath(QStringLiteral("run"))));
        QFile::setPermissions(folder.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void hungBusHoldsNothingUp_data() {
        QTest::addColumn<bool>("systemHangs");
        QTest::addColumn<bool>("sessionHangs");
        QTest::newRow("neither (for comparison)") << false << false;
        QTest::newRow("system bus") << true << false;
        QTest::newRow("session bus") << false << true;
        QTest::newRow("both buses") << true << true;
    }
    void hungBusHoldsNothingUp() {
        QFETCH(bool, systemHangs);
        QFETCH(bool, sessionHangs);
        SilentBus silent(folder.filePath(QStringLiteral("silent-bus")));
        QVERIFY(silent.isListening());
        QProcessEnvironment hung = environment();
        if (systemHangs) hung.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), silent.address());
        if (sessionHangs) hung.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), silent.address());

        QProcess program;
        QElapsedTimer clock;
        clock.start();
        start(program, hung, {QStringLiteral("--source"), QStringLiteral("videotestsrc")});
        QString window;
        QByteArray log;
        QTRY_VERIFY2_WITH_TIMEOUT(!(window = visibleWindowOf(program.processId())).isEmpty(),
                                  (log += program.readAllStandardError()).constData(),
                                  kWindowBoundMs);
        const qint64 toWindowMs = clock.elapsed();

        QVERIFY(askToClose(window));
        clock.restart();
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, kExitBoundMs);
        const qint64 toExitMs = clock.elapsed();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        qInfo("window after %lld ms; ended %lld ms after the close", toWindowMs, toExitMs);

        // The log says which bus is left out.
        log += program.readAllStandardError();
        for (const auto& [hangs, which] :
             {std::pair{systemHangs, "system"}, std::pair{sessionHangs, "session"}}) {
            if (!hangs) continue;
            QVERIFY2(QString::fromLocal8Bit(log).contains(
                         QStringLiteral("the %1 bus at \"%2\" does not answer")
                             .arg(QLatin1String(which), silent.address())),
                     log.constData());
        }
    }

    // A service the program talks to owns its name and never answers a
    // call (a hung panel, notification daemon, screensaver or logind):
    // the main window still comes at once, and closing it ends the program.
    // Before, a silent StatusNotifierWatcher held the window for 25 s.
    void blackHoleServiceHoldsNothingUp_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("onSystemBus");
        QTest::newRow("status notifier watcher")
            << QStringLiteral("org.kde.StatusNotifierWatcher") << false;
        QTest::newRow("notifications") << QStringLiteral("org.freedesktop.Notifications") << false;
        QTest::newRow("screensaver") << QStringLiteral("org.freedesktop.ScreenSaver") << false;
        QTest::newRow("logind") << QStringLiteral("org.freedesktop.login1") << true;
    }
    void blackHoleServiceHoldsNothingUp() {
        QFETCH(QString, service);
        QFETCH(bool, onSystemBus);
        fake_buses::BusConfig config;
        QVERIFY(config.write());
        QProcess systemDaemon;
        const QString systemAddress = fake_buses::startDaemon(systemDaemon, config.path);
        QVERIFY(!systemAddress.isEmpty());
        const QString address =
            onSystemBus ? systemAddress : qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        fake_buses::FakeObject hole{
            [](const QDBusMessage&) -> std::optional<QDBusMessage> { return std::nullopt; }};
        {
            fake_buses::Peer peer(address, QStringLiteral("black-hole"));
            QVERIFY(peer.bus.registerVirtualObject(QStringLiteral("/"), &hole,
                                                   QDBusConnection::SubPath));
            QVERIFY(peer.own(service));

            QProcessEnvironment environment = this->environment();
            environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemAddress);
            QProcess program;
            start(program, environment,
                  {QStringLiteral("--source"), QStringLiteral("videotestsrc")});
            QString window;
            QByteArray log;
            QElapsedTimer clock;
            clock.start();
            QTRY_VERIFY2_WITH_TIMEOUT(!(window = visibleWindowOf(program.processId())).isEmpty(),
                                      (log += program.readAllStandardError()).constData(),
                                      kWindowBoundMs);
            const qint64 toWindowMs = clock.elapsed();
            QVERIFY(askToClose(window));
            QTRY_VERIFY2_WITH_TIMEOUT(program.state() == QProcess::NotRunning,
                                      (log += program.readAllStandardError()).constData(),
                                      kExitBoundMs);
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            qInfo("window after %lld ms", toWindowMs);
        }
        fake_buses::stopDaemon(systemDaemon);
    }

    // A face module whose constructor never returns: the program, copied
    // beside it, shows its window, closes, and says why the face judge is
    // off. Before, the dynamic linker's lock, held by the load, kept the
    // window from ever coming.
    void hangingFaceModuleHoldsNothingUp() {
        QTemporaryDir beside;
        QVERIFY(beside.isValid());
        const QString program = beside.filePath(QStringLiteral("sitback"));
        QVERIFY(QFile::copy(QStringLiteral(SITBACK_BINARY), program));
        QVERIFY(QFile::copy(QStringLiteral(HANG_LOAD_MODULE),
                            beside.filePath(QStringLiteral("sitback-face.so"))));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
        QProcess started;
        started.setProcessEnvironment(environment());
        started.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        started.start(program, {QStringLiteral("--judge"), QStringLiteral("face"),
                                QStringLiteral("--source"), QStringLiteral("videotestsrc")});
        QString window;
        QByteArray log;
        QTRY_VERIFY2_WITH_TIMEOUT(!(window = visibleWindowOf(started.processId())).isEmpty(),
                                  (log += started.readAllStandardError()).constData(),
                                  kWindowBoundMs);
        QVERIFY(askToClose(window));
        QTRY_VERIFY2_WITH_TIMEOUT(started.state() == QProcess::NotRunning,
                                  (log += started.readAllStandardError()).constData(),
                                  kExitBoundMs);
        QCOMPARE(started.exitStatus(), QProcess::NormalExit);
        QCOMPARE(started.exitCode(), 0);
        // No test load is left behind.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QProcess look;
                look.start(
                    QStringLiteral("pgrep"),
                    {QStringLiteral("-f"), QStringLiteral("face-module-probe ") + beside.path()});
                return look.waitForFinished(10000) && look.exitCode() == 1;
            }(),
            kExitBoundMs);
    }

    // SIGTERM (a session's logout) and SIGINT (Ctrl+C) end the program the
    // way its menu's "끝내기" does: exit code 0, the minute under way kept
    // in the history. Before, either signal killed it: no exit code of its
    // own, and the seconds of the last minute lost.
    void signalEndsItAsQuitDoes_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signalEndsItAsQuitDoes() {
        QFETCH(int, signalNumber);
        QTemporaryDir state;
        QVERIFY(state.isValid());
        QProcessEnvironment environment = this->environment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        QProcess program;
        start(program, environment, {QStringLiteral("--source"), QStringLiteral("videotestsrc")});
        QByteArray log;
        // Judging: the title says the state once a tick has judged a picture.
        QString window;
        QTRY_VERIFY2_WITH_TIMEOUT(!(window = visibleWindowOf(program.processId())).isEmpty() &&
                                      titleOf(window).contains(QStringLiteral("상태")),
                                  (log += program.readAllStandardError()).constData(),
                                  kWindowBoundMs);
        QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signalNumber), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(program.state() == QProcess::NotRunning,
                                  (log += program.readAllStandardError()).constData(),
                                  kExitBoundMs);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);

        QProcess history;
        history.setProcessEnvironment(environment);
        history.start(QStringLiteral(SITBACK_BINARY),
                      {QStringLiteral("--history"), QStringLiteral("--csv")});
        QVERIFY(history.waitForFinished(30000));
        QCOMPARE(history.exitCode(), 0);
        const QString rows = QString::fromUtf8(history.readAllStandardOutput());
        QVERIFY2(rows.trimmed().count(QLatin1Char('\n')) >= 1, qPrintable(rows));
    }

    // 2,000 chained elements: GStreamer's parser takes a minute or more
    // over them, off the UI thread, and the window comes first (titled
    // "waiting for video" until the source runs). Closed meanwhile, the
    // program ends at once, the parse let go.
    void longSourceShowsTheWindowFirst() {
        QString description = QStringLiteral("videotestsrc is-live=true");
        for (int i = 0; i < 2000; ++i) description += QStringLiteral(" ! identity");
        QProcess program;
        start(program, environment(), {QStringLiteral("--source"), description});
        QString window;
        QByteArray log;
        // Only a bound for a failing run: before, the window waited for
        // the whole parse.
        QTRY_VERIFY2_WITH_TIMEOUT(!(window = visibleWindowOf(program.processId())).isEmpty(),
                                  (log += program.readAllStandardError()).constData(),
                                  2 * kWindowBoundMs);
        QVERIFY(askToClose(window));
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, kExitBoundMs);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // A description that does not parse is a usage error, as before: told
    // with the usage, exit code 2, no camera message; only now it is found
    // by the first connect, off the UI thread.
    void sourceThatDoesNotParse_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown element") << QStringLiteral("nosuchelementxyz")
                                         << QStringLiteral("no element \"nosuchelementxyz\"");
        QTest::newRow("dangling link")
            << QStringLiteral("videotestsrc !") << QStringLiteral("syntax error");
        QTest::newRow("unknown property") << QStringLiteral("videotestsrc nosuchproperty=1")
                                          << QStringLiteral("no property \"nosuchproperty\"");
    }
    void sourceThatDoesNotParse() {
        QFETCH(QString, description);
        QFETCH(QString, reason);
        QProcess program;
        start(program, environment(), {QStringLiteral("--source"), description});
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 2 * kWindowBoundMs);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("sitback: --source: ") + reason), qPrintable(err));
        QVERIFY2(err.endsWith(QStringLiteral("\nTry 'sitback --help' for more.\n")),
                 qPrintable(err));
    }

    // The first start has no camera and asks for one; a later start brings
    // that message up and says so, and shows no window.
    void laterStartWhileTheCameraMessageIsUp() {
        QProcess first;
        start(first, environment(), {QStringLiteral("--camera"), QStringLiteral("99")});
        QString message;
        QByteArray log;
        QTRY_VERIFY2_WITH_TIMEOUT(!(message = visibleWindowOf(first.processId())).isEmpty(),
                                  (log += first.readAllStandardError()).constData(),
                                  kWindowBoundMs);

        QProcess later;
        start(later, environment(), {QStringLiteral("--camera"), QStringLiteral("99")});
        QVERIFY(later.waitForFinished(30000));
        QCOMPARE(later.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(later.readAllStandardOutput());
        QVERIFY2(said.startsWith(QStringLiteral("sitback: already running in this session, "
                                                "asking for a camera")),
                 qPrintable(said));
        QVERIFY(!said.contains(QStringLiteral("is shown")));

        // Still the message alone; closing it ends the first.
        QCOMPARE(visibleWindowOf(first.processId()), message);
        QVERIFY(askToClose(message));
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, kExitBoundMs);
        QCOMPARE(first.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(ProgramStartTest)
#include "tst_program_start.moc"
