// Which mode the preview asks a PipeWire camera for (its cheapest one of
// at least 640 x 480 at 30 a second), and how a camera node that comes
// back is heard of (capture/device_monitor). Against a real
// daemon with a fake camera (tests/support/pipewire-session.sh), whose
// node takes the mode of the first program that reads it; a second reader
// then gets frames only in that mode.
// SPDX-License-Identifier: GPL-3.0-or-later

#include "capture/camera_preview.h"
#include "capture/device_monitor.h"
#include "common/latest_picture.h"
#include "support/preview_rig.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A program that reads the fake camera in the format `caps` asks for;
// frames() counts what it gets.
class Reader {
public:
    explicit Reader(const QString& caps) {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
            while (process.canReadLine()) {
                if (process.readLine().contains("chain")) ++count;
            }
        });
        process.start(QStringLiteral("gst-launch-1.0"),
                      {QStringLiteral("pipewiresrc"), QStringLiteral("target-object=fake-camera"),
                       QStringLiteral("!"), caps, QStringLiteral("!"), QStringLiteral("fakesink"),
                       QStringLiteral("silent=false"), QStringLiteral("-v")});
    }
    ~Reader() {
        process.kill();
        process.waitForFinished();
    }
    int frames() const { return count; }

private:
    QProcess process;
    int count = 0;
};

}  // namespace

class SharedCameraModeTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (qEnvironmentVariableIsEmpty("SITBACK_TEST_PIPEWIRE_SESSION")) {
            QSKIP("needs a PipeWire session: run through tests/support/pipewire-session.sh");
        }
    }

    // The fake camera gives any size and rate up to 60 a second, 320 x 240
    // at 25 when nobody asks. The mode asked for is the node's for every
    // program, a call that joins later too: 640 x 480 at 30, the least
    // that serves the face judge and a call alike.
    void asksForVgaAtThirty() {
        Rig rig;
        rig.session.setSharedCamera(true);
        QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
        Reader reader(QStringLiteral("video/x-raw,width=640,height=480,framerate=30/1"));
        QTRY_VERIFY_WITH_TIMEOUT(reader.frames() >= 3, 20000);
    }

    // The same with the face judge on from the start.
    void faceJudgeTakesTheSame() {
        Rig rig;
        rig.session.setSharedCamera(true);
        rig.session.setJudgePictures(std::make_shared<common::LatestPicture>());
        QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
        Reader reader(QStringLiteral("video/x-raw,width=640,height=480,framerate=30/1"));
        QTRY_VERIFY_WITH_TIMEOUT(reader.frames() >= 3, 20000);
    }

    // PipeWire's node added again is told at once, as the preview's retry
    // wants it.
    void monitorTellsANodeThatComesBack() {
        capture::DeviceMonitor monitor(capture::DeviceMonitor::Kind::SharedCameras);
        QTRY_COMPARE_WITH_TIMEOUT(monitor.stage(), capture::DeviceMonitor::Stage::Watching, 20000);
        QSignalSpy added(&monitor, &capture::DeviceMonitor::deviceAdded);
        const QString script = qEnvironmentVariable("SITBACK_TEST_PIPEWIRE_SESSION");
        QCOMPARE(
            QProcess::execute(QStringLiteral("bash"), {script, QStringLiteral("remove-camera")}),
            0);
        QTest::qWait(0);
        added.clear();
        QCOMPARE(QProcess::execute(QStringLiteral("bash"), {script, QStringLiteral("add-camera")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(added.count() >= 1, 20000);
    }
};

QTEST_MAIN(SharedCameraModeTest)
#include "shared_camera_mode_test.moc"
