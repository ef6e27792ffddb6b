// The preview taking a camera through PipeWire, against a real PipeWire
// daemon with a fake camera (tests/support/pipewire-session.sh runs each
// test function in a session of its own). No real camera is needed.
// SPDX-License-Identifier: GPL-3.0-or-later

#include "capture/camera_list.h"
#include "capture/camera_preview.h"
#include "capture/failure_words.h"
#include "capture/shared_cameras.h"
#include "support/preview_rig.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <signal.h>

#include <memory>

using capture::CameraPreview;

namespace {

const QString kCameraNode = QStringLiteral("fake-camera");

// Runs a command of the PipeWire session script (remove-camera, add-camera).
bool sessionCommand(const QString& command) {
    const QString script = qEnvironmentVariable("SITBACK_TEST_PIPEWIRE_SESSION");
    return QProcess::execute(QStringLiteral("bash"), {script, command}) == 0;
}

// Another program reading the same camera at the same time, as a video
// call would, in the format `caps` asks for: it says "chain" for every
// frame it gets.
class SecondReader {
public:
    explicit SecondReader(const QString& caps = QStringLiteral("video/x-raw")) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            while (process_.canReadLine()) {
                if (process_.readLine().contains("chain")) {
                    ++frames_;
                }
            }
        });
        process_.start(
            QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("pipewiresrc"), QStringLiteral("target-object=") + kCameraNode,
             QStringLiteral("!"), caps, QStringLiteral("!"), QStringLiteral("fakesink"),
             QStringLiteral("silent=false"), QStringLiteral("-v")});
    }
    ~SecondReader() {
        process_.kill();
        process_.waitForFinished();
    }
    int frames() const { return frames_; }
    bool isRunning() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
    int frames_ = 0;
};

// Whether any program reads a node of the daemon now.
bool anyLinks() {
    QProcess links;
    links.start(QStringLiteral("pw-link"), {QStringLiteral("--links")});
    links.waitForFinished();
    return links.readAllStandardOutput().contains("|->");
}

// Stops the daemon for as long as it lives: it keeps its connections but
// answers nothing.
class StoppedDaemon {
public:
    StoppedDaemon() : pid_(qEnvironmentVariableIntValue("SITBACK_TEST_PIPEWIRE_PID")) {
        stopped_ = pid_ > 0 && kill(pid_, SIGSTOP) == 0;
    }
    ~StoppedDaemon() { resume(); }
    bool isStopped() const { return stopped_; }
    void resume() {
        if (stopped_) {
            kill(pid_, SIGCONT);
            stopped_ = false;
        }
    }

private:
    pid_t pid_;
    bool stopped_ = false;
};

}  // namespace

class SharedCameraTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void listsTheFakeCamera();
    void showsFramesWhileAnotherProgramReadsThem();
    void joinsACameraWhoseFormatAnotherProgramFixed();
    void removedNodeTurnsBlackAndComesBack();
    void suspendLetsGoOfTheCamera();
    void cameraIndexBeyondPipeWiresCameras();
    void unansweringDaemonNeverHoldsTheWindow();
    void noDaemonSaysSoWithoutWaiting();
};

void SharedCameraTest::init() {
    const bool inSession = !qEnvironmentVariableIsEmpty("SITBACK_TEST_PIPEWIRE_SESSION");
    const bool needsSession = QLatin1String(QTest::currentTestFunction()) !=
                              QLatin1String("noDaemonSaysSoWithoutWaiting");
    if (needsSession && !inSession) {
        QSKIP("needs a PipeWire session: run through tests/support/pipewire-session.sh");
    }
}

void SharedCameraTest::listsTheFakeCamera() {
    const capture::SharedCameraListing listing = capture::listSharedCameras();
    QVERIFY2(!listing.problem,
             qPrintable(listing.problem ? capture::inEnglish(*listing.problem) : QString()));
    // The screen-cast node beside it is no camera.
    QCOMPARE(listing.cameras.size(), std::size_t{1});
    const capture::SharedCamera& camera = listing.cameras.front();
    QCOMPARE(camera.index, 0);
    QCOMPARE(camera.description, QStringLiteral("Fake camera"));
    QCOMPARE(camera.nodeName, kCameraNode);
    QVERIFY(!camera.serial.isEmpty());
}

void SharedCameraTest::showsFramesWhileAnotherProgramReadsThem() {
    Rig rig;
    rig.session.setSharedCamera(true);
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QVERIFY(rig.session.usesSharedCamera());
    QVERIFY(!isBlack(rig.preview->shownImage()));
    QSignalSpy frames(rig.preview, &CameraPreview::shownImageChanged);
    QSignalSpy streaming(&rig.session, &capture::CameraSession::streamingChanged);

    SecondReader reader;
    QTRY_VERIFY_WITH_TIMEOUT(reader.frames() >= 5, 20000);
    // From here on both get frames of the same camera at the same time.
    const int previewBefore = frames.count();
    const int readerBefore = reader.frames();
    QTRY_VERIFY_WITH_TIMEOUT(
        frames.count() >= previewBefore + 5 && reader.frames() >= readerBefore + 5, 20000);
    QVERIFY(reader.isRunning());
    QVERIFY(rig.session.isStreaming());
    QCOMPARE(streaming.count(), 0);  // never lost on the way
    QVERIFY(!isBlack(rig.preview->shownImage()));
}

// The first program to read a PipeWire camera fixes its format for all;
// the preview takes whatever that is.
void SharedCameraTest::joinsACameraWhoseFormatAnotherProgramFixed() {
    SecondReader first(QStringLiteral("video/x-raw,format=UYVY,width=640,height=480"));
    QTRY_VERIFY_WITH_TIMEOUT(first.frames() >= 5, 20000);
    Rig rig;
    rig.session.setSharedCamera(true);
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QVERIFY(!isBlack(rig.preview->shownImage()));
    QCOMPARE(rig.preview->shownImage().size(), QSize(kWindowWidth, kWindowHeight));
    QSignalSpy frames(rig.preview, &CameraPreview::shownImageChanged);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 5, 20000);
    QVERIFY(first.isRunning());
}

void SharedCameraTest::removedNodeTurnsBlackAndComesBack() {
    Rig rig;
    rig.session.setSharedCamera(true);
    rig.session.setReconnectIntervalMs(300);
    rig.session.setNoFrameTimeoutMs(800);
    QSignalSpy streaming(&rig.session, &capture::CameraSession::streamingChanged);
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QVERIFY(!isBlack(rig.preview->shownImage()));

    // PipeWire's source neither fails nor ends when its node goes: the
    // stall rule has to notice.
    QVERIFY(sessionCommand(QStringLiteral("remove-camera")));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.session.isStreaming(), 10000);
    QVERIFY(isBlack(rig.preview->shownImage()));
    // Several retries while it is gone: still black, and it says which
    // camera it misses.
    QTRY_VERIFY_WITH_TIMEOUT(rig.session.lastError().contains(kCameraNode), 10000);
    QTest::qWait(1000);
    QVERIFY(isBlack(rig.preview->shownImage()));
    QVERIFY(!rig.session.isStreaming());

    // A new node of the same name (with a new serial) is picked up.
    QVERIFY(sessionCommand(QStringLiteral("add-camera")));
    QTRY_VERIFY_WITH_TIMEOUT(rig.session.isStreaming(), 20000);
    QVERIFY(!isBlack(rig.preview->shownImage()));
    QVERIFY(rig.session.lastError().isEmpty());
    QCOMPARE(streaming.count(), 3);  // connected, lost, streaming again
    QCOMPARE(streaming.at(1).at(0).toBool(), false);
    QCOMPARE(streaming.at(2).at(0).toBool(), true);
}

// Suspended, the preview reads the camera no more (PipeWire can let the
// camera rest); resumed, it reads it again.
void SharedCameraTest::suspendLetsGoOfTheCamera() {
    Rig rig;
    rig.session.setSharedCamera(true);
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    // The daemon lists a link a little after the first frame has come
    // through it, later still on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(anyLinks(), 10000);
    rig.session.setSuspended(true);
    QVERIFY(isBlack(rig.preview->shownImage()));
    QTRY_VERIFY_WITH_TIMEOUT(!anyLinks(), 10000);
    rig.session.setSuspended(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.session.isStreaming(), 20000);
    QVERIFY(!isBlack(rig.preview->shownImage()));
    QTRY_VERIFY_WITH_TIMEOUT(anyLinks(), 10000);
}

void SharedCameraTest::cameraIndexBeyondPipeWiresCameras() {
    Rig rig;
    rig.session.setSharedCamera(true);
    QVERIFY(!connectAndWait(rig.session, 1));
    QCOMPARE(rig.session.lastError(), QStringLiteral("no camera 1: PipeWire offers only 1"));
    QVERIFY(isBlack(rig.preview->shownImage()));
}

// A daemon that accepted the connection but answers nothing holds up a
// thread of its own, never the window: the connect timeout, a timer of the
// window's event loop, still ends the wait.
void SharedCameraTest::unansweringDaemonNeverHoldsTheWindow() {
    Rig rig;
    rig.session.setSharedCamera(true);
    rig.session.setConnectTimeoutMs(1500);
    StoppedDaemon stopped;
    QVERIFY(stopped.isStopped());
    QVERIFY(!connectAndWait(rig.session, 0));
    QVERIFY2(rig.session.lastError().startsWith(QStringLiteral("PipeWire did not answer")),
             qPrintable(rig.session.lastError()));

    // Once it answers again, so does the preview.
    stopped.resume();
    rig.session.setConnectTimeoutMs(20000);
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QVERIFY(!isBlack(rig.preview->shownImage()));
}

// No daemon at all: the reason comes from PipeWire itself, long before the
// connect timeout (a minute here) could have given one.
void SharedCameraTest::noDaemonSaysSoWithoutWaiting() {
    QTemporaryDir emptyRuntime;
    QVERIFY(emptyRuntime.isValid());
    qputenv("XDG_RUNTIME_DIR", emptyRuntime.path().toUtf8());
    qunsetenv("PIPEWIRE_REMOTE");
    qunsetenv("PIPEWIRE_RUNTIME_DIR");
    Rig rig;
    rig.session.setSharedCamera(true);
    rig.session.setConnectTimeoutMs(60000);
    QVERIFY(!connectAndWait(rig.session, 0));
    const QString reason = rig.session.lastError();
    QVERIFY2(reason.startsWith(QStringLiteral("no camera 0: PipeWire cannot be reached")),
             qPrintable(reason));
    QVERIFY(!reason.contains(QLatin1Char('\n')));
    QVERIFY(!rig.session.isStreaming());
    QVERIFY(isBlack(rig.preview->shownImage()));
}

QTEST_MAIN(SharedCameraTest)
#include "shared_camera_test.moc"
