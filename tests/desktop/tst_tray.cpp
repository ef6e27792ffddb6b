// The tray as a desktop sees it: a stand-in StatusNotifierWatcher on a
// private session bus (tests/desktop/fake_tray_host) takes the program's
// tray item, reads its menu and clicks its entries. Runs under
// run-in-desktop.sh (an X server and a session bus of its own).
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "Unit1.h"
#include "Unit2.h"
#include "desktop/autostart.h"
#include "desktop/desktop_parts.h"
#include "desktop/tray.h"
#include "support/mjpeg_server.h"
#include "support/program_windows.h"
#include "support/still_frames.h"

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

}  // namespace

class TrayTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    std::unique_ptr<TrayHost> host;
    std::unique_ptr<ProgramWindows> program;
    MjpegServer* camera = nullptr;
    TForm1* form1 = nullptr;
    DesktopParts* parts = nullptr;

    // The program's windows and desktop parts, on a network camera
    // stand-in, as main() puts them together.
    void start(bool inTray) {
        DesktopOptions options;
        options.inTray = inTray;
        options.cameraDescription = QStringLiteral("카메라 0 (V4L2)");
        program = std::make_unique<ProgramWindows>(stillFrame(QRect(10, 10, 50, 70)), options);
        camera = program->camera.get();
        form1 = program->form1.get();
        parts = program->parts.get();
        QVERIFY(parts->tray());
        QVERIFY(!host->waitFor(QStringLiteral("item ")).isEmpty());
    }

private slots:
    void initTestCase() {
        QVERIFY(folder.isValid());
        qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    }

    void init() {
        host = std::make_unique<TrayHost>();
        QCOMPARE(host->waitFor(QStringLiteral("ready")), QStringLiteral("ready"));
        QTRY_VERIFY(Tray::available());
    }

    void cleanup() {
        program.reset();
        host.reset();
        setAutostart(false);
    }

    // For the login entry: the camera runs, the window waits in the tray.
    void startsInTheTrayWithTheCameraRunning() {
        start(true);
        QVERIFY(!form1->isVisible());
        QVERIFY(CaptureWindow);
        QTRY_VERIFY(CaptureWindow->isStreaming());
        QTRY_VERIFY(form1->windowTitle().endsWith(QStringLiteral(" // 상태 : 적당합니다.")));

        const QStringList menu = host->menu();
        QCOMPARE(menu,
                 (QStringList{
                     QStringLiteral("지켜보는 중|0|0|1"), QStringLiteral("카메라 0 (V4L2)|0|0|1"),
                     QStringLiteral("창 보이기|1|0|1"), QStringLiteral("15분 동안 일시 정지|1|0|1"),
                     QStringLiteral("1시간 동안 일시 정지|1|0|1"),
                     QStringLiteral("다시 시작할 때까지 일시 정지|1|0|1"),
                     QStringLiteral("다시 시작|0|0|1"), QStringLiteral("로그인할 때 시작|1|0|1"),
                     QStringLiteral("끝내기|1|0|1")}));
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
        QTRY_VERIFY(CaptureWindow->isStreaming());

        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(host->click(entry));
        QTRY_VERIFY(parts->pause().isPaused());
        // The camera is let go: the network camera sees its viewer leave.
        QTRY_COMPARE(camera->openConnections(), 0);
        QCOMPARE(form1->windowTitle(), QStringLiteral("일시 정지"));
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
        QVERIFY(!QFile::exists(autostartEntryPath()));
        QVERIFY(host->click(QStringLiteral("로그인할 때 시작")));
        QTRY_VERIFY(QFile::exists(autostartEntryPath()));
        QCOMPARE(host->entry(QStringLiteral("로그인할 때 시작")),
                 QStringLiteral("로그인할 때 시작|1|1|1"));
        QVERIFY(host->click(QStringLiteral("로그인할 때 시작")));
        QTRY_VERIFY(!QFile::exists(autostartEntryPath()));
    }

    // The real program: started for the tray it shows no window, and the
    // menu's last entry ends it.
    void realProgramQuitsFromTheMenu() {
        const QString picture = folder.filePath(QStringLiteral("fine.png"));
        QVERIFY(stillFrame(QRect(10, 10, 50, 70)).save(picture));
        QProcess program;
        program.start(QStringLiteral(SITBACK_BINARY),
                      {QStringLiteral("--in-tray"), QStringLiteral("--source"),
                       QStringLiteral("filesrc location=") + picture});
        QVERIFY(!host->waitFor(QStringLiteral("item ")).isEmpty());
        QCOMPARE(host->entry(QStringLiteral("창 보이기")), QStringLiteral("창 보이기|1|0|1"));
        // The menu says where the pictures come from.
        QCOMPARE(host->entry(QStringLiteral("영상: --source")),
                 QStringLiteral("영상: --source|0|0|1"));
        QVERIFY(host->click(QStringLiteral("끝내기")));
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_MAIN(TrayTest)
#include "tst_tray.moc"
