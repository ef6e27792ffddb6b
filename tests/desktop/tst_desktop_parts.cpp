// Pause and screen lock turn watching off and on through the real windows:
// the camera (a network camera stand-in) is really let go and taken again,
// the warning goes, the title says why; and the start-up order: a screen
// locked at start, a later start's request while the camera connects.
// Private buses stand in for the session and system buses, with a fake
// logind.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>
#include <optional>

#include "desktop/desktop_parts.h"
#include "desktop/history_parts.h"
#include "desktop/quiet_watch.h"
#include "history/history_store.h"
#include "history/history_window.h"
#include "support/fake_buses.h"
#include "support/menu_entries.h"
#include "support/mjpeg_server.h"
#include "support/program_windows.h"
#include "support/scoped_variable.h"
#include "support/still_frames.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

using namespace fake_buses;
using namespace std::chrono_literals;

namespace {

// UPower as far as the quiet rule uses it: OnBattery, and its changes.
struct FakeUPower {
    std::atomic<bool> onBattery{false};
    FakeObject object{[this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
        if (call.member() == QLatin1String("Get")) {
            return call.createReply(QVariant::fromValue(QDBusVariant(bool(onBattery))));
        }
        return call.createErrorReply(QDBusError::UnknownMethod, call.member());
    }};
    std::unique_ptr<Peer> peer;
    void start(const QString& address) {
        peer = std::make_unique<Peer>(address, QStringLiteral("fake-upower"));
        QVERIFY(
            peer->bus.registerVirtualObject(QStringLiteral("/org/freedesktop/UPower"), &object));
        QVERIFY(peer->own(QStringLiteral("org.freedesktop.UPower")));
    }
    void set(bool on) {
        onBattery = on;
        peer->emitSignal(QStringLiteral("/org/freedesktop/UPower"),
                         QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"),
                         {QStringLiteral("org.freedesktop.UPower"),
                          QVariantMap{{QStringLiteral("OnBattery"), on}}, QStringList()});
    }
};

// A notification service with an Inhibited property (as KDE's has).
struct FakeNotificationService {
    std::atomic<bool> inhibited{false};
    FakeObject object{[this](const QDBusMessage& call) -> std::optional<QDBusMessage> {
        if (call.member() == QLatin1String("Get")) {
            return call.createReply(QVariant::fromValue(QDBusVariant(bool(inhibited))));
        }
        if (call.member() == QLatin1String("Notify")) return call.createReply(7U);
        return call.createReply();
    }};
    std::unique_ptr<Peer> peer;
    void start(const QString& address) {
        peer = std::make_unique<Peer>(address, QStringLiteral("fake-notifications"));
        QVERIFY(peer->bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                &object));
        QVERIFY(peer->own(QStringLiteral("org.freedesktop.Notifications")));
    }
    void setInhibited(bool on) {
        inhibited = on;
        peer->emitSignal(QStringLiteral("/org/freedesktop/Notifications"),
                         QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"),
                         {QStringLiteral("org.freedesktop.Notifications"),
                          QVariantMap{{QStringLiteral("Inhibited"), on}}, QStringList()});
    }
};

// Writes `text` as the settings file under `folder`'s config/sitback.
bool writeSettings(const QTemporaryDir& folder, const QByteArray& text) {
    QDir().mkpath(folder.filePath(QStringLiteral("config/sitback")));
    QFile file(folder.filePath(QStringLiteral("config/sitback/sitback.conf")));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

}  // namespace

class DesktopPartsTest : public QObject {
    Q_OBJECT

    BusConfig config;
    PrivateBuses buses;
    std::unique_ptr<FakeLogind> logind;
    // Outlives the program, which keeps a pointer to it.
    std::unique_ptr<desktop::SingleInstance> instance;
    std::unique_ptr<ProgramWindows> program;
    MjpegServer* camera = nullptr;
    TForm1* form1 = nullptr;
    TForm2* form2 = nullptr;
    desktop::DesktopParts* parts = nullptr;

    // The windows on a camera that sees someone far too close, with the
    // desktop parts as main() wires them, started.
    void makeProgram(const desktop::DesktopOptions& options = {},
                     desktop::SingleInstance* instance = nullptr) {
        program =
            std::make_unique<ProgramWindows>(stillFrame(QRect(0, 0, 162, 122)), options, instance);
        QVERIFY(program->started);
        camera = program->camera.get();
        form1 = program->form1.get();
        form2 = program->form2.get();
        parts = program->parts.get();
    }
    // The same, watching: the warning is up.
    void start() {
        makeProgram();
        QTRY_VERIFY(form2->isVisible());
        // The lock watch has read the hint, so it follows its changes now.
        QTRY_COMPARE(logind->session.calls(QStringLiteral("Get")), 1);
    }

    void setLockedHint(bool locked) {
        logind->peer->emitSignal(kOurSession, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"), hintChanged(locked));
    }

    // Not watching: no camera, no sampling, no warning, and why in the title.
    void verifyOff(const QString& title) {
        QTRY_COMPARE(camera->openConnections(), 0);
        QCOMPARE(form1->windowTitle(), title);
        QVERIFY(!form1->Timer1->isActive());
        QVERIFY(form1->cameraSession().isSuspended());
        QVERIFY(!form2->isVisible());
        QVERIFY(!form2->Timer1->isActive());
        QCOMPARE(Countdown, 3);
    }

    // Watching again: a new connection, sampling, and the warning is back.
    void verifyOnAgain(int connections) {
        QTRY_COMPARE(camera->connections(), connections);
        QTRY_VERIFY(form2->isVisible());
        QVERIFY(form1->Timer1->isActive());
        QVERIFY(form1->windowTitle().endsWith(QStringLiteral("가깝습니다.")));
    }

private slots:
    void initTestCase() { QVERIFY(config.write()); }

    void init() {
        QVERIFY(buses.start(config.path));
        logind = std::make_unique<FakeLogind>();
        logind->start(buses.systemAddress);
    }

    void cleanup() {
        program.reset();
        instance.reset();
        logind.reset();
        buses.stop();
    }

    void lockReleasesTheCameraAndUnlockTakesItAgain() {
        start();
        setLockedHint(true);
        verifyOff(desktop::kLockedTitle);
        setLockedHint(false);
        verifyOnAgain(2);
    }

    void pauseEndsByItself() {
        start();
        parts->pause().pauseFor(300ms);
        // Until when, and how to resume.
        verifyOff(desktop::pausedTitle(parts->pause().pausedUntil()));
        QVERIFY(form1->windowTitle().startsWith(QStringLiteral("일시 정지: ")));
        QVERIFY(form1->windowTitle().contains(QStringLiteral("까지 · 메뉴의 '다시 시작'")));
        QTRY_VERIFY(!parts->pause().isPaused());
        verifyOnAgain(2);
    }

    // The history: the minutes watched are handed over when the screen
    // locks, the locked time when it is unlocked, the rest at the end.
    void historyKeepsWatchedAndLockedTime() {
        QTemporaryDir folder;
        // The settings file of this test's own, until the program has read it.
        std::optional<ScopedVariable> config;
        config.emplace("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
        desktop::DesktopOptions options;
        options.historyPath = folder.filePath(QStringLiteral("state/history.sqlite3"));
        makeProgram(options);
        QTRY_VERIFY(form2->isVisible());
        QTRY_COMPARE(logind->session.calls(QStringLiteral("Get")), 1);
        QTRY_VERIFY(parts->history()->recorder().keeping());
        config.reset();
        QVERIFY(menuEntry(parts->menu().menu(), QStringLiteral("기록 보기"), true));
        // The tray's tooltip line: too close all along, but not a minute yet.
        QCOMPARE(parts->menu().todayText(), QStringLiteral("오늘 너무 가까이 앉은 시간: 0분"));

        const auto totals = [&] {
            history::HistoryStore store(options.historyPath);
            history::Totals all;
            if (store.openForReading() != history::HistoryStore::Outcome::Done) return all;
            for (const auto& day : store.days(0, 99999999, 0)) all += day.totals;
            return all;
        };
        setLockedHint(true);
        verifyOff(desktop::kLockedTitle);
        QTRY_VERIFY(totals().in(history::HistoryState::TooClose) > 0);
        QVERIFY(totals().warnings >= 1);
        setLockedHint(false);
        verifyOnAgain(2);
        // Its last minute waited for as long as it takes (a minute at most).
        parts->history()->recorder().setExitWaitMs(60'000);
        program.reset();
        QVERIFY(totals().in(history::HistoryState::Locked) > 0);
        QCOMPARE(totals().in(history::HistoryState::Fine), 0);
    }

    // Keeping quiet on battery: UPower says so, watching pauses as for a
    // lock (the camera let go, the title and the menu say why), and goes
    // on when the machine is on mains again.
    void batteryPausesWatching() {
        QTemporaryDir folder;
        std::optional<ScopedVariable> config;
        config.emplace("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
        QVERIFY(writeSettings(folder, "[General]\nquiet-when=battery\n"));
        FakeUPower upower;
        upower.start(buses.systemAddress);
        start();
        QTRY_VERIFY(parts->quiet());
        QTRY_COMPARE(upower.object.calls(QStringLiteral("Get")), 1);
        upower.set(true);
        verifyOff(desktop::kBatteryTitle);
        QCOMPARE(parts->menu().stateText(), QStringLiteral("배터리 사용 중: 카메라 꺼짐"));
        upower.set(false);
        verifyOnAgain(2);
    }

    // While the desktop holds notifications back (a screen shared, do not
    // disturb), the warning is a notice at most; when it lets them
    // through again, the warning is back.
    void sharingMakesItANotice() {
        QTemporaryDir folder;
        std::optional<ScopedVariable> config;
        config.emplace("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
        QVERIFY(writeSettings(folder, "[General]\nquiet-when=sharing\n"));
        FakeNotificationService notifications;
        notifications.inhibited = true;
        notifications.start(buses.sessionAddress);
        makeProgram();
        QTRY_VERIFY(parts->quiet() && parts->quiet()->notificationsInhibited());
        QTRY_VERIFY(form1->windowTitle().endsWith(QStringLiteral("가깝습니다.")));
        QTRY_COMPARE(notifications.object.calls(QStringLiteral("Notify")), 1);
        QVERIFY(!form2->isVisible());
        notifications.setInhibited(false);
        QTRY_VERIFY(form2->isVisible());
    }

    // A damaged history is moved aside and a new one begun; the notice
    // that says so is in Korean, like every window's words.
    void aDamagedHistoryIsToldInKorean() {
        QTemporaryDir folder;
        // The settings file of this test's own, until the program has read it.
        std::optional<ScopedVariable> config;
        config.emplace("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
        desktop::DesktopOptions options;
        options.historyPath = folder.filePath(QStringLiteral("history.sqlite3"));
        QFile damaged(options.historyPath);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();
        makeProgram(options);
        const auto notice = [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                const auto* box = qobject_cast<QMessageBox*>(window);
                if (box && box->text().startsWith(QStringLiteral("기록: "))) return box->text();
            }
            return QString();
        };
        QTRY_VERIFY(!notice().isEmpty());
        config.reset();
        // The files it names aside (in this test's folder, whose path may
        // hold a space), no English word.
        const QString words =
            notice()
                .remove(folder.path())
                .remove(QRegularExpression(QStringLiteral("[^\\s()]*/[^\\s()]*")));
        QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                 qPrintable(notice()));
    }

    // A settings file that cannot be used (here: damaged) is told once in
    // the window, in Korean, though both the judge and the history's switch
    // were read from it; the history window says that nothing is kept, and
    // why.
    void anUnusableSettingsFileIsToldOnce() {
        QTemporaryDir folder;
        std::optional<ScopedVariable> config;
        config.emplace("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
        QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("config/sitback"))));
        QFile damaged(folder.filePath(QStringLiteral("config/sitback/sitback.conf")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(64, '\0'));
        damaged.close();
        desktop::DesktopOptions options;
        options.historyPath = folder.filePath(QStringLiteral("history.sqlite3"));
        makeProgram(options);
        const auto notices = [] {
            QStringList found;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                const auto* box = qobject_cast<QMessageBox*>(window);
                if (box && box->isVisible() &&
                    box->text().startsWith(QStringLiteral("설정 파일"))) {
                    found << box->text();
                }
            }
            return found;
        };
        QTRY_COMPARE(notices().size(), 1);
        QTRY_VERIFY(parts->judgeSettled());
        QTRY_VERIFY(!parts->history()->recorder().keeping());
        QCoreApplication::processEvents();
        QCOMPARE(notices().size(), 1);
        QVERIFY2(notices().first().contains(QStringLiteral("망가졌습니다")),
                 qPrintable(notices().first()));

        // The menu's ticked entry says why too.
        QAction* keepNone = menuEntry(parts->menu().menu(), QStringLiteral("기록 남기지 않기"));
        QVERIFY(keepNone);
        QVERIFY(keepNone->isChecked());
        QVERIFY2(keepNone->toolTip().startsWith(QStringLiteral("설정 파일")),
                 qPrintable(keepNone->toolTip()));
        emit parts->menu().historyRequested();
        history::HistoryWindow* window = parts->history()->window();
        QVERIFY(window);
        QVERIFY2(window->todayLine().startsWith(
                     QStringLiteral("지금은 기록을 남기지 않습니다: 설정 파일")),
                 qPrintable(window->todayLine()));
        config.reset();
    }

    // Locked before the camera was ever taken: it is not taken, no warning
    // comes; unlocking starts the program as a start would.
    void lockedAtStart() {
        logind->hint = true;
        makeProgram();
        QCOMPARE(parts->stage(), desktop::DesktopParts::Stage::Held);
        QVERIFY(parts->pause().isLocked());
        QCOMPARE(camera->connections(), 0);
        QVERIFY(!CaptureWindow);
        QVERIFY(!form2->isVisible());
        QVERIFY(!form1->Timer1->isActive());

        setLockedHint(false);
        QTRY_COMPARE(parts->stage(), desktop::DesktopParts::Stage::Watching);
        QTRY_VERIFY(form1->isVisible());
        verifyOnAgain(1);
    }

    // A later start asks for the window before the camera is connected: the
    // answer says so, and the window (started for the tray, with no tray
    // here) comes up as the camera is connected.
    void activationWhileConnecting() {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        instance = std::make_unique<desktop::SingleInstance>(QStringLiteral("desktop-parts-test"));
        QCOMPARE(instance->claim(), desktop::SingleInstance::Claim::First);
        const QStringList sockets =
            QDir(runtime.path()).entryList({QStringLiteral("*.socket")}, QDir::System);
        QCOMPARE(sockets.size(), 1);
        QLocalSocket laterStart;
        laterStart.connectToServer(runtime.filePath(sockets.first()));
        QVERIFY(laterStart.waitForConnected(10000));
        laterStart.write("activate\n");
        QVERIFY(laterStart.waitForBytesWritten(10000));

        desktop::DesktopOptions options;
        options.inTray = true;
        makeProgram(options, instance.get());
        QTRY_VERIFY(laterStart.canReadLine());
        QCOMPARE(laterStart.readLine(), QByteArray("connecting\n"));
        QTRY_COMPARE(parts->stage(), desktop::DesktopParts::Stage::Watching);
        QVERIFY(form1->isVisible());
        QCOMPARE(camera->connections(), 1);
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // A lock that ends during a pause does not end the pause.
    void lockDuringAPause() {
        start();
        parts->pause().pauseUntilResumed();
        const QString paused = desktop::pausedTitle(QDateTime());
        QCOMPARE(paused,
                 QStringLiteral(
                     "일시 정지: 다시 시작할 때까지 · 메뉴의 '다시 시작'으로 다시 지켜봅니다"));
        verifyOff(paused);
        setLockedHint(true);
        QTRY_COMPARE(form1->windowTitle(), desktop::kLockedTitle);
        setLockedHint(false);
        QTRY_COMPARE(form1->windowTitle(), paused);
        verifyOff(paused);
        QCOMPARE(camera->connections(), 1);
        parts->pause().resume();
        verifyOnAgain(2);
    }
};

QTEST_MAIN(DesktopPartsTest)
#include "tst_desktop_parts.moc"
