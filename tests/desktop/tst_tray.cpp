// The tray as a desktop sees it: a stand-in StatusNotifierWatcher on a
// private session bus (tests/desktop/fake_tray_host) takes the program's
// tray item, reads its menu and clicks its entries; a tray that comes after
// the program, and the same menu on the main window. Runs under
// run-in-desktop.sh (an X server and a session bus of its own).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "desktop/autostart.h"
#include "desktop/desktop_parts.h"
#include "desktop/tray.h"
#include "support/known_folder.h"
#include "support/mjpeg_server.h"
#include "support/program_windows.h"
#include "support/still_frames.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

namespace {

// The stand-in tray, one command at a time.
class TrayHost {
public:
    TrayHost() {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(FAKE_TRAY_HOST), QStringList());
    }
    ~TrayHost() {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000)) process.kill();
    }

    // Waits for a line that starts with `prefix`; returns it, or nothing.
    QString waitFor(const QString& prefix, int timeoutMs = 10000) {
        QString found;
        const bool seen = QTest::qWaitFor(
            [&] {
                while (process.canReadLine()) {
                    const QString line = QString::fromUtf8(process.readLine()).trimmed();
                    received << line;
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return seen ? found : QString();
    }

    // The menu's entries, "LABEL|ENABLED|CHECKED|VISIBLE" each.
    QStringList menu() {
        send(QStringLiteral("menu"));
        QStringList entries;
        for (QString line = waitFor(QString()); !line.isEmpty() && line != QLatin1String("end");
             line = waitFor(QString())) {
            if (line.startsWith(QLatin1String("entry|"))) entries << line.mid(6);
        }
        return entries;
    }
    QString entry(const QString& label) {
        for (const QString& entry : menu()) {
            if (entry.section(QLatin1Char('|'), 0, 0) == label) return entry;
        }
        return {};
    }
    bool click(const QString& label) {
        send(QStringLiteral("click ") + label);
        return waitFor(QStringLiteral("clicked")) == QLatin1String("clicked");
    }
    QString tooltip() {
        send(QStringLiteral("tooltip"));
        // Qt puts the tooltip in the title; the text under it stays empty.
        return waitFor(QStringLiteral("tooltip|")).section(QLatin1Char('|'), 1, 1);
    }

    QProcess process;
    QStringList received;

private:
    void send(const QString& command) {
        process.write((command + QLatin1Char('\n')).toUtf8());
        process.waitForBytesWritten(1000);
    }
};

// A desktop's notification service, in the test itself: it keeps what it
// is asked to show.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList bodies;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString&, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        bodies << body;
        return static_cast<uint>(bodies.size());
    }
};

}  // namespace

class TrayTest : public QObject {
    Q_OBJECT

    KnownCharactersDir folder;
    std::unique_ptr<TrayHost> host;
    std::unique_ptr<ProgramWindows> program;
    MjpegServer* camera = nullptr;
    TForm1* form1 = nullptr;
    desktop::DesktopParts* parts = nullptr;

    // The program's windows and desktop parts, on a network camera
    // stand-in, as main() puts them together.
    void start(bool inTray, const QStringList& loginOptions = {}) {
        startWithoutTray(inTray, loginOptions);
        QVERIFY(parts->tray());
        QVERIFY(!host->waitFor(QStringLiteral("item ")).isEmpty());
    }
    void startWithoutTray(bool inTray, const QStringList& loginOptions = {}) {
        desktop::DesktopOptions options;
        options.inTray = inTray;
        options.cameraDescription = QStringLiteral("카메라 0 (V4L2)");
        options.loginOptions = loginOptions;
        program = std::make_unique<ProgramWindows>(stillFrame(QRect(10, 10, 50, 70)), options);
        QVERIFY(program->started);
        camera = program->camera.get();
        form1 = program->form1.get();
        parts = program->parts.get();
    }

    // The menu's entry labelled `label`.
    QAction* menuEntry(const QString& label) {
        for (QAction* action : parts->menu().menu()->actions()) {
            if (action->text() == label) return action;
        }
        return nullptr;
    }

    // Test functions that start the tray host themselves, after the program.
    static bool startsItsOwnTray() {
        const QByteArray function = QTest::currentTestFunction();
        return function == "iconAppearsWithALateTray" || function == "inTrayWaitsForALateTray" ||
               function == "xembedTrayThereBeforeTheProgram" ||
               function == "xembedTrayAfterTheProgram" ||
               function == "withoutATraySaysWhereTheMenuIs";
    }

private slots:
    void initTestCase() {
        QVERIFY(folder.isValid());
        qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_STATE_HOME", folder.filePath(QStringLiteral("state")).toUtf8());
    }

    void init() {
        if (startsItsOwnTray()) return;
        host = std::make_unique<TrayHost>();
        QCOMPARE(host->waitFor(QStringLiteral("ready")), QStringLiteral("ready"));
        QTRY_VERIFY(desktop::Tray::available());
    }

    void cleanup() {
        program.reset();
        host.reset();
        desktop::setAutostart(false);
    }

    // For the login entry: the camera runs, the window waits in the tray.
    void startsInTheTrayWithTheCameraRunning() {
        start(true);
        QVERIFY(!form1->isVisible());
        QVERIFY(CaptureWindow);
        QTRY_VERIFY(form1->cameraSession().isStreaming());
        QTRY_VERIFY(form1->windowTitle().endsWith(QStringLiteral(" // 상태 : 적당합니다.")));

        const QStringList menu = host->menu();
        QCOMPARE(menu,
                 (QStringList{
                     QStringLiteral("지켜보는 중|0|0|1"), QStringLiteral("카메라 0 (V4L2)|0|0|1"),
                     QStringLiteral("창 보이기|1|0|1"), QStringLiteral("15분 동안 일시 정지|1|0|1"),
                     QStringLiteral("1시간 동안 일시 정지|1|0|1"),
                     QStringLiteral("다시 시작할 때까지 일시 정지|1|0|1"),
                     QStringLiteral("다시 시작|0|0|1"), QStringLiteral("피부색으로 판단|1|1|1"),
                     QStringLiteral("얼굴로 판단|1|0|1"), QStringLiteral("보정|0|0|1"),
                     QStringLiteral("경고|1|0|1"),
                     // The history's submenu, hidden: these parts keep none.
                     QStringLiteral("기록|0|0|0"), QStringLiteral("설정…|1|0|1"),
                     QStringLiteral("로그인할 때 시작|1|0|1"), QStringLiteral("끝내기|1|0|1")}));
        QCOMPARE(host->tooltip(), QStringLiteral("sitback: 지켜보는 중"));
    }

    void menuShowsAndHidesTheWindow() {
        start(true);
        QVERIFY(host->click(QStringLiteral("창 보이기")));
        QTRY_VERIFY(form1->isVisible());
        QCOMPARE(host->entry(QStringLiteral("창 숨기기")), QStringLiteral("창 숨기기|1|0|1"));
        QVERIFY(host->click(QStringLiteral("창 숨기기")));
        QTRY_VERIFY(!form1->isVisible());
        // Shown again, the window does not start a second camera.
        QVERIFY(host->click(QStringLiteral("창 보이기")));
        QTRY_VERIFY(form1->isVisible());
        QCOMPARE(camera->connections(), 1);
    }

    void menuPausesAndResumes_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("minutes");  // 0: until resumed
        QTest::newRow("15 minutes") << QStringLiteral("15분 동안 일시 정지") << 15;
        QTest::newRow("an hour") << QStringLiteral("1시간 동안 일시 정지") << 60;
        QTest::newRow("until resumed") << QStringLiteral("다시 시작할 때까지 일시 정지") << 0;
    }
    void menuPausesAndResumes() {
        QFETCH(QString, entry);
        QFETCH(int, minutes);
        start(false);
        QTRY_VERIFY(form1->cameraSession().isStreaming());

        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(host->click(entry));
        QTRY_VERIFY(parts->pause().isPaused());
        // The camera is let go: the network camera sees its viewer leave.
        QTRY_COMPARE(camera->openConnections(), 0);
        QVERIFY(form1->windowTitle().startsWith(QStringLiteral("일시 정지: ")));
        QVERIFY(!form1->Timer1->isActive());

        QString state;
        if (minutes == 0) {
            QVERIFY(!parts->pause().pausedUntil().isValid());
            state = QStringLiteral("일시 정지: 다시 시작할 때까지");
        } else {
            const QDateTime until = parts->pause().pausedUntil().toLocalTime();
            QVERIFY(qAbs(before.secsTo(until) - minutes * 60) <= 5);
            state =
                QStringLiteral("일시 정지: %1까지").arg(until.toString(QStringLiteral("HH:mm")));
        }
        QCOMPARE(host->menu().constFirst(), state + QStringLiteral("|0|0|1"));
        QCOMPARE(host->tooltip(), QStringLiteral("sitback: ") + state);
        QCOMPARE(host->entry(QStringLiteral("다시 시작")), QStringLiteral("다시 시작|1|0|1"));

        QVERIFY(host->click(QStringLiteral("다시 시작")));
        QTRY_VERIFY(!parts->pause().isPaused());
        QTRY_COMPARE(camera->openConnections(), 1);
        QTRY_VERIFY(form1->windowTitle().endsWith(QStringLiteral(" // 상태 : 적당합니다.")));
        QCOMPARE(host->menu().constFirst(), QStringLiteral("지켜보는 중|0|0|1"));
    }

    void menuSwitchesStartAtLogin() {
        start(false);
        QVERIFY(!QFile::exists(desktop::autostartEntryPath()));
        QVERIFY(host->click(QStringLiteral("로그인할 때 시작")));
        QTRY_VERIFY(QFile::exists(desktop::autostartEntryPath()));
        QCOMPARE(host->entry(QStringLiteral("로그인할 때 시작")),
                 QStringLiteral("로그인할 때 시작|1|1|1"));
        QVERIFY(host->click(QStringLiteral("로그인할 때 시작")));
        QTRY_VERIFY(!QFile::exists(desktop::autostartEntryPath()));
    }

    // No tray at start: the window shows, with the tray's menu as its context
    // menu; a tray host that comes later gets the icon, with the same menu.
    void iconAppearsWithALateTray() {
        startWithoutTray(false);
        QTRY_VERIFY(form1->isVisible());
        QVERIFY(!parts->tray()->isShown());
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20),
                                form1->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(form1, &click);
        QTRY_VERIFY(parts->menu().menu()->isVisible());
        QAction* pause = menuEntry(QStringLiteral("15분 동안 일시 정지"));
        QVERIFY(pause);
        pause->trigger();
        parts->menu().menu()->hide();
        QTRY_VERIFY(parts->pause().isPaused());
        QTRY_COMPARE(camera->openConnections(), 0);
        // Without a tray, the window is minimised rather than hidden away.
        QVERIFY(menuEntry(QStringLiteral("창 최소화")));

        host = std::make_unique<TrayHost>();
        QCOMPARE(host->waitFor(QStringLiteral("ready")), QStringLiteral("ready"));
        QVERIFY(!host->waitFor(QStringLiteral("item ")).isEmpty());
        QTRY_VERIFY(parts->tray()->isShown());
        QVERIFY(host->menu().constFirst().startsWith(QStringLiteral("일시 정지: ")));
        QCOMPARE(host->entry(QStringLiteral("창 숨기기")), QStringLiteral("창 숨기기|1|0|1"));
    }

    // A panel's XEmbed tray that is up before the program (found at once,
    // while the parts are being made): the window entry hides the window
    // into the tray, as with a tray that comes later, not minimise it.
    void xembedTrayThereBeforeTheProgram() {
        QProcess tray;
        tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tray.start(QStringLiteral(FAKE_XEMBED_TRAY), QStringList());
        QVERIFY(tray.waitForReadyRead(10000));
        QCOMPARE(tray.readLine().trimmed(), QByteArray("ready"));

        startWithoutTray(false);
        QTRY_VERIFY(form1->isVisible());
        QVERIFY(parts->tray()->isShown());
        // As the menu reads when it opens.
        emit parts->menu().menu()->aboutToShow();
        QVERIFY(menuEntry(QStringLiteral("창 숨기기")));
        parts->menu().toggleMainWindow();
        QTRY_VERIFY(!form1->isVisible());
        QVERIFY(!form1->isMinimized());
        QVERIFY(menuEntry(QStringLiteral("창 보이기")));

        program.reset();
        tray.closeWriteChannel();
        if (!tray.waitForFinished(3000)) tray.kill();
    }

    // A panel's XEmbed tray that starts after the program: its MANAGER
    // message brings the icon, and the tray is asked to dock it.
    void xembedTrayAfterTheProgram() {
        startWithoutTray(false);
        QTRY_VERIFY(form1->isVisible());
        QVERIFY(!parts->tray()->isShown());

        QProcess tray;
        tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tray.start(QStringLiteral(FAKE_XEMBED_TRAY), QStringList());
        QVERIFY(tray.waitForReadyRead(10000));
        QCOMPARE(tray.readLine().trimmed(), QByteArray("ready"));
        QTRY_VERIFY(parts->tray()->isShown());
        QTRY_VERIFY(tray.canReadLine() || tray.waitForReadyRead(100));
        QCOMPARE(tray.readLine().trimmed(), QByteArray("docked"));

        program.reset();
        tray.closeWriteChannel();
        if (!tray.waitForFinished(3000)) tray.kill();
    }

    // No tray at all (GNOME as it comes): once, a notification says that
    // the menu is on the window's right click, and the tooltip keeps
    // saying it; --in-tray then shows the window.
    void withoutATraySaysWhereTheMenuIs() {
        FakeNotifications notifications;
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        startWithoutTray(true);
        QTRY_VERIFY_WITH_TIMEOUT(!notifications.bodies.isEmpty(), 30000);
        QVERIFY2(notifications.bodies.constFirst().contains(QStringLiteral("오른쪽 단추")),
                 qPrintable(notifications.bodies.constFirst()));
        QTRY_VERIFY(form1->isVisible());
        QVERIFY(form1->toolTip().contains(QStringLiteral("오른쪽 단추: 메뉴")));
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    // Started for the tray while no tray is there yet (at login), the
    // program gives the tray a while: one that comes keeps the window hidden.
    void inTrayWaitsForALateTray() {
        startWithoutTray(true);
        host = std::make_unique<TrayHost>();
        QCOMPARE(host->waitFor(QStringLiteral("ready")), QStringLiteral("ready"));
        QVERIFY(!host->waitFor(QStringLiteral("item ")).isEmpty());
        QTRY_COMPARE(parts->stage(), desktop::DesktopParts::Stage::Watching);
        QTRY_VERIFY(form1->cameraSession().isStreaming());
        QVERIFY(parts->tray()->isShown());
        QVERIFY(!form1->isVisible());
    }

    // Whatever stands where the login entry goes, the tray starts and the
    // check mark is off; nothing is read from a pipe or a device.
    void trayStartsWithAnOddLoginEntry_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
    }
    void trayStartsWithAnOddLoginEntry() {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(QFileInfo(desktop::autostartEntryPath()).path()));
        const QByteArray entry = QFile::encodeName(desktop::autostartEntryPath());
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(entry.constData(), 0600), 0);
        } else {
            QCOMPARE(::symlink("/dev/zero", entry.constData()), 0);
        }
        start(false);
        QTRY_VERIFY(form1->cameraSession().isStreaming());
        QCOMPARE(host->entry(QStringLiteral("로그인할 때 시작")),
                 QStringLiteral("로그인할 때 시작|1|0|1"));
        // Ticking it says why it cannot, and leaves the thing alone.
        QVERIFY(host->click(QStringLiteral("로그인할 때 시작")));
        QTRY_VERIFY(menuEntry(QStringLiteral("로그인할 때 시작"))
                        ->toolTip()
                        .startsWith(QStringLiteral("로그인할 때 시작을 켜지 못했습니다: ")));
        struct stat info = {};
        QCOMPARE(::lstat(entry.constData(), &info), 0);
        QVERIFY(kind == QLatin1String("fifo") ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
    }

    // Ticked in a run from a build folder (this test's own) on a launch
    // description: the entry starts the installed program with the camera
    // options, never the build's program or the description.
    void loginEntryStartsTheInstalledProgram() {
        const QString installed = folder.filePath(QStringLiteral("bin/sitback"));
        QVERIFY(QDir().mkpath(QFileInfo(installed).path()));
        QFile script(installed);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(QFileInfo(installed).path()) + ':' + path);

        start(false, {QStringLiteral("--camera"), QStringLiteral("2"), QStringLiteral("--shared")});
        QVERIFY(host->click(QStringLiteral("로그인할 때 시작")));
        QTRY_VERIFY(QFile::exists(desktop::autostartEntryPath()));
        QFile entry(desktop::autostartEntryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        qputenv("PATH", path);
        QVERIFY2(text.contains(QStringLiteral("\nExec=") + desktop::desktopExecArgument(installed) +
                               QStringLiteral(" --camera 2 --shared --in-tray\n")),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("--source")));
        QTRY_VERIFY(menuEntry(QStringLiteral("로그인할 때 시작"))
                        ->toolTip()
                        .contains(QStringLiteral("설치된 %1를 시작합니다").arg(installed)));
    }

    // The real program: started for the tray it shows no window, and the
    // menu's last entry ends it.
    void realProgramQuitsFromTheMenu() {
        const QString picture = folder.filePath(QStringLiteral("fine.png"));
        QVERIFY(stillFrame(QRect(10, 10, 50, 70)).save(picture));
        QProcess program;
        program.start(QStringLiteral(SITBACK_BINARY),
                      {QStringLiteral("--in-tray"), QStringLiteral("--source"),
                       QStringLiteral("filesrc location=\"") + picture + u'"'});
        QVERIFY(!host->waitFor(QStringLiteral("item ")).isEmpty());
        QCOMPARE(host->entry(QStringLiteral("창 보이기")), QStringLiteral("창 보이기|1|0|1"));
        // The menu says where the pictures come from.
        QCOMPARE(host->entry(QStringLiteral("영상: --source")),
                 QStringLiteral("영상: --source|0|0|1"));
        QVERIFY(host->click(QStringLiteral("끝내기")));
        // The click waits for the host's answer in an event loop, which may
        // already have seen the program end; waitForFinished() is false then.
        QVERIFY(program.state() == QProcess::NotRunning || program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
