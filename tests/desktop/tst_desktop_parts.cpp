// Pause and screen lock turn watching off and on through the real windows:
// the camera (a network camera stand-in) is really let go and taken again,
// the warning goes, the title says why. Private buses stand in for the
// session and system buses, with a fake logind.
#include <QtTest>

#include <chrono>
#include <memory>

#include "Unit1.h"
#include "Unit2.h"
#include "desktop/desktop_parts.h"
#include "support/fake_buses.h"
#include "support/mjpeg_server.h"
#include "support/program_windows.h"
#include "support/still_frames.h"

using namespace fake_buses;
using namespace std::chrono_literals;

class DesktopPartsTest : public QObject {
    Q_OBJECT

    BusConfig config;
    PrivateBuses buses;
    std::unique_ptr<FakeLogind> logind;
    std::unique_ptr<ProgramWindows> program;
    MjpegServer* camera = nullptr;
    TForm1* form1 = nullptr;
    TForm2* form2 = nullptr;
    DesktopParts* parts = nullptr;

    // The windows on a camera that sees someone far too close, with the
    // desktop parts as main() wires them.
    void start() {
        program =
            std::make_unique<ProgramWindows>(stillFrame(QRect(0, 0, 162, 122)), DesktopOptions{});
        camera = program->camera.get();
        form1 = program->form1.get();
        form2 = program->form2.get();
        parts = program->parts.get();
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
        QVERIFY(CaptureWindow->isSuspended());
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
        logind.reset();
        buses.stop();
    }

    void lockReleasesTheCameraAndUnlockTakesItAgain() {
        start();
        setLockedHint(true);
        verifyOff(kLockedTitle);
        setLockedHint(false);
        verifyOnAgain(2);
    }

    void pauseEndsByItself() {
        start();
        parts->pause().pauseFor(300ms);
        verifyOff(kPausedTitle);
        QTRY_VERIFY(!parts->pause().isPaused());
        verifyOnAgain(2);
    }

    // A lock that ends during a pause does not end the pause.
    void lockDuringAPause() {
        start();
        parts->pause().pauseUntilResumed();
        verifyOff(kPausedTitle);
        setLockedHint(true);
        QTRY_COMPARE(form1->windowTitle(), kLockedTitle);
        setLockedHint(false);
        QTRY_COMPARE(form1->windowTitle(), kPausedTitle);
        verifyOff(kPausedTitle);
        QCOMPARE(camera->connections(), 1);
        parts->pause().resume();
        verifyOnAgain(2);
    }
};

QTEST_MAIN(DesktopPartsTest)
#include "tst_desktop_parts.moc"
