// The camera session and its preview against real GStreamer pipelines: test patterns,
// pictures written at run time and network streams on loopback stand in for
// a camera. Each test asserts what the user would see.
// SPDX-License-Identifier: GPL-3.0-or-later

#include "capture/camera_preview.h"
#include "capture/camera_list.h"
#include "capture/pipeline_session.h"
#include "capture/source_description.h"
#include "support/capture_log.h"
#include "support/known_folder.h"
#include "support/loop_watch.h"
#include "support/mjpeg_server.h"
#include "support/pattern_image.h"
#include "support/preview_rig.h"
#include "support/test_sources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

using capture::CameraPreview;

namespace {

QRgb blockColour(int column, int row) {
    return qRgb((column * 53 + 20) & 0xFF, (row * 71 + 40) & 0xFF, ((column + row) * 37) & 0xFF);
}

// Flat squares of `block` pixels.
QImage blockImage(int width, int height, int block) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, blockColour(x / block, y / block));
        }
    }
    return image;
}

QRgb shownPixel(const CameraPreview* preview, int x, int y) {
    return preview->shownImage().pixel(x, y) & 0xFFFFFF;
}

// Pictures a test writes: %1 a PNG, %2 a JPEG, both 320x240, and %3 a
// Matroska clip of MJPEG (made on first use), each put in quoted (the
// temporary folder may have a space in its path); %4 the PNG's file URI.
struct Pictures {
    KnownCharactersDir dir;
    QString png = dir.filePath(QStringLiteral("face.png"));
    QString jpeg = dir.filePath(QStringLiteral("face.jpg"));
    QString clip = dir.filePath(QStringLiteral("clip.mkv"));

    Pictures() {
        patternImage(320, 240).save(png);
        patternImage(320, 240).save(jpeg, "JPEG", 90);
    }
    QString fill(QString source) const {
        if (source.contains(QStringLiteral("%3")) && !QFile::exists(clip)) {
            QProcess::execute(QStringLiteral("gst-launch-1.0"),
                              {QStringLiteral("-q"), QStringLiteral("videotestsrc"),
                               QStringLiteral("num-buffers=150"), QStringLiteral("!"),
                               QStringLiteral("video/x-raw,width=320,height=240"),
                               QStringLiteral("!"), QStringLiteral("jpegenc"), QStringLiteral("!"),
                               QStringLiteral("matroskamux"), QStringLiteral("!"),
                               QStringLiteral("filesink"), QStringLiteral("location=") + clip});
        }
        const auto quoted = [](const QString& path) { return u'"' + path + u'"'; };
        return source.replace(QStringLiteral("%1"), quoted(png))
            .replace(QStringLiteral("%2"), quoted(jpeg))
            .replace(QStringLiteral("%3"), quoted(clip))
            .replace(QStringLiteral("%4"),
                     QString::fromLatin1(QUrl::fromLocalFile(png).toEncoded()));
    }
};

// A TCP port on loopback whose connects never complete: a listener with a
// backlog of one that is already full, so further handshakes go unanswered.
class UnansweredPort {
public:
    UnansweredPort() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        listen(listener_, 0);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
            fillers_.push_back(filler);
        }
    }
    ~UnansweredPort() {
        for (int fd : fillers_) close(fd);
        close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace

class CameraPreviewTest : public QObject {
    Q_OBJECT

private slots:
    void connectSucceeds_data();
    void connectSucceeds();
    void connectFails_data();
    void connectFails();
    void showsWhatTheSourceSends_data();
    void showsWhatTheSourceSends();
    void stretchesTwiceSizeStillIntoFlatBlocks();
    void scalingCanBeSwitchedOffWhileRunning();
    void mjpegStillIsDecoded();
    void previewRateLimitsFrames_data();
    void previewRateLimitsFrames();
    void disabledPreviewShowsNoNewFrames();
    void framesWaitForRequestWhenAsked();
    void lostSourceTurnsBlackAndIsPickedUpAgain_data();
    void lostSourceTurnsBlackAndIsPickedUpAgain();
    void slowLiveSourceKeepsShowing();
    void blockingSourceNeverBlocksTheWindow();
    void untimestampedNetworkMjpegPlays();
    void suspendReleasesAndResumeTakesAgain();
    void judgePictures_data();
    void judgePictures();
    void judgePicturesSwitchedWhileRunning();
    void reconnectsFindTheDescriptionParsed();
    void listedCamerasMatchTheDevices();
    void realCameraConnectsOrSaysWhy();
};

void CameraPreviewTest::connectSucceeds_data() {
    QTest::addColumn<QString>("source");  // %1: a PNG picture, %2: a JPEG picture
    QTest::addColumn<bool>("still");      // one picture, kept on screen
    QTest::newRow("test pattern") << QStringLiteral("videotestsrc") << false;
    QTest::newRow("live VGA test pattern")
        << QStringLiteral(
               "videotestsrc is-live=true ! video/x-raw,width=640,height=480,framerate=30/1")
        << false;
    QTest::newRow("PNG still, frozen")
        << QStringLiteral("filesrc location=%1 ! pngdec ! imagefreeze") << false;
    QTest::newRow("MJPEG stream")
        << QStringLiteral("videotestsrc ! video/x-raw,width=320,height=240 ! jpegenc") << false;
    QTest::newRow("looping JPEG file")
        << QStringLiteral("multifilesrc location=%2 loop=true caps=image/jpeg,framerate=15/1")
        << false;
    // Frame rate 0/1: pictures without a nominal rate.
    QTest::newRow("single frame, rate 0/1")
        << QStringLiteral("videotestsrc ! video/x-raw,width=320,height=240,framerate=0/1") << true;
    QTest::newRow("PNG file decoded, not frozen")
        << QStringLiteral("filesrc location=%1 ! pngdec") << true;
    QTest::newRow("plain PNG file") << QStringLiteral("filesrc location=%1") << true;
    QTest::newRow("plain JPEG file") << QStringLiteral("filesrc location=%2") << true;
    QTest::newRow("RTP stream, no durations")
        << QStringLiteral(
               "videotestsrc is-live=true ! "
               "video/x-raw,format=I420,width=320,height=240,framerate=30/1 ! "
               "jpegenc ! rtpjpegpay ! rtpjpegdepay")
        << false;
    QTest::newRow("element named like ours")
        << QStringLiteral("videotestsrc name=capture_sink ! queue name=appsink0") << false;
    QTest::newRow("output that appears later") << QStringLiteral("uridecodebin uri=%4") << true;
}

void CameraPreviewTest::connectSucceeds() {
    QFETCH(QString, source);
    QFETCH(bool, still);
    const Pictures pictures;
    const CaptureLog log;
    Rig rig;
    rig.session.setSourceDescription(pictures.fill(source));
    QSignalSpy frames(rig.preview, &CameraPreview::shownImageChanged);
    QSignalSpy streaming(&rig.session, &capture::CameraSession::streamingChanged);
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QVERIFY(rig.session.lastError().isEmpty());
    QVERIFY(rig.session.isStreaming());
    QCOMPARE(rig.preview->shownImage().size(), QSize(kWindowWidth, kWindowHeight));
    QVERIFY(!isBlack(rig.preview->shownImage()));
    // Past the stall time it still shows video: a still picture, once
    // known as one, does not stall, and a stream keeps delivering (the same
    // picture over and over is not a new one to show, so the stall rule is
    // what tells: its check has found video).
    const QImage first = rig.preview->shownImage().copy();
    QVERIFY(log.waitFor(still ? QStringLiteral("was a still picture")
                              : QStringLiteral("video came within the stall limit")));
    QVERIFY(rig.session.isStreaming());
    QCOMPARE(streaming.count(), 1);
    QVERIFY(!isBlack(rig.preview->shownImage()));
    if (still) {
        QCOMPARE(rig.preview->shownImage(), first);
        QCOMPARE(frames.count(), 1);
    }
}

void CameraPreviewTest::connectFails_data() {
    QTest::addColumn<QString>("source");  // %1: a PNG picture
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("reasonHas");
    QTest::addColumn<bool>("needsNoCameras");
    QTest::newRow("missing still file")
        << QStringLiteral("filesrc location=/nonexistent/face.png ! pngdec ! imagefreeze") << 0
        << QStringLiteral("not found") << false;
    QTest::newRow("no such camera node") << QStringLiteral("v4l2src device=/dev/video-nonexistent")
                                         << 0 << QStringLiteral("not found") << false;
    QTest::newRow("audio, no video")
        << QStringLiteral("audiotestsrc") << 0 << QStringLiteral("no video") << false;
    QTest::newRow("ends before its first frame")
        << QStringLiteral("videotestsrc num-buffers=0") << 0 << QStringLiteral("ended") << false;
    QTest::newRow("format not negotiable")
        << QStringLiteral("filesrc location=%1 ! pngdec ! video/x-raw,width=8 ! imagefreeze") << 0
        << QStringLiteral("negotiated") << false;
    QTest::newRow("not a picture")
        << QStringLiteral("filesrc location=/etc/hostname") << 0 << QString() << false;
    QTest::newRow("camera index beyond the cameras")
        << QString() << 99 << QStringLiteral("no camera 99") << false;
    QTest::newRow("first camera on a machine without one")
        << QString() << 0 << QStringLiteral("no camera 0") << true;
}

void CameraPreviewTest::connectFails() {
    QFETCH(QString, source);
    QFETCH(int, camera);
    QFETCH(QString, reasonHas);
    QFETCH(bool, needsNoCameras);
    if (needsNoCameras && hasVideoDevices()) {
        QSKIP("this machine has a video device");
    }
    const Pictures pictures;
    Rig rig;
    rig.session.setSourceDescription(pictures.fill(source));
    QVERIFY(!connectAndWait(rig.session, camera));
    const QString reason = rig.session.lastError();
    QVERIFY(!reason.isEmpty());
    QVERIFY(!reason.contains(QLatin1Char('\n')));
    QVERIFY2(reason.contains(reasonHas, Qt::CaseInsensitive), qPrintable(reason));
    QVERIFY(!rig.session.isStreaming());
    QVERIFY(isBlack(rig.preview->shownImage()));
}

void CameraPreviewTest::showsWhatTheSourceSends_data() {
    QTest::addColumn<QSize>("stillSize");
    QTest::addColumn<bool>("scaling");
    QTest::newRow("window-sized, scaled") << QSize(162, 122) << true;
    QTest::newRow("smaller still, native size") << QSize(100, 80) << false;
    QTest::newRow("larger still, native size") << QSize(200, 150) << false;
}

// Pixel for pixel: the still at the top left, black beyond it.
void CameraPreviewTest::showsWhatTheSourceSends() {
    QFETCH(QSize, stillSize);
    QFETCH(bool, scaling);
    KnownCharactersDir dir;
    QVERIFY(dir.isValid());
    const QImage still = patternImage(stillSize.width(), stillSize.height());
    const QString png = dir.filePath(QStringLiteral("still.png"));
    QVERIFY(still.save(png));

    Rig rig;
    rig.preview->setScalingEnabled(scaling);
    rig.session.setSourceDescription(stillSource(png));
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    for (int y = 0; y < kWindowHeight; ++y) {
        for (int x = 0; x < kWindowWidth; ++x) {
            const QRgb want =
                x < still.width() && y < still.height() ? still.pixel(x, y) & 0xFFFFFF : 0;
            if (shownPixel(rig.preview, x, y) != want) {
                QFAIL(qPrintable(QStringLiteral("window pixel (%1, %2) differs").arg(x).arg(y)));
            }
        }
    }
}

void CameraPreviewTest::stretchesTwiceSizeStillIntoFlatBlocks() {
    // 36-pixel squares of a 324x244 still become 18-pixel squares in the
    // window; away from their edges they must keep their colour exactly.
    constexpr int kBlock = 36;
    KnownCharactersDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("big.png"));
    QVERIFY(blockImage(2 * kWindowWidth, 2 * kWindowHeight, kBlock).save(png));

    Rig rig;
    rig.session.setSourceDescription(stillSource(png));
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    int checked = 0;
    for (int y = 0; y < kWindowHeight; ++y) {
        for (int x = 0; x < kWindowWidth; ++x) {
            const int inX = x % (kBlock / 2);
            const int inY = y % (kBlock / 2);
            if (inX < 2 || inX > kBlock / 2 - 3 || inY < 2 || inY > kBlock / 2 - 3) {
                continue;
            }
            ++checked;
            const QRgb want = blockColour(2 * x / kBlock, 2 * y / kBlock) & 0xFFFFFF;
            if (shownPixel(rig.preview, x, y) != want) {
                QFAIL(qPrintable(QStringLiteral("window pixel (%1, %2) differs").arg(x).arg(y)));
            }
        }
    }
    QVERIFY(checked > kWindowWidth * kWindowHeight / 2);
}

void CameraPreviewTest::scalingCanBeSwitchedOffWhileRunning() {
    KnownCharactersDir dir;
    QVERIFY(dir.isValid());
    const QImage still = patternImage(2 * kWindowWidth, 2 * kWindowHeight);
    const QString png = dir.filePath(QStringLiteral("big.png"));
    QVERIFY(still.save(png));

    Rig rig;
    rig.session.setSourceDescription(stillSource(png));
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    rig.preview->setScalingEnabled(false);
    // Native size: the still's top-left corner, pixel for pixel.
    auto showsCrop = [&] {
        for (int y = 0; y < kWindowHeight; ++y) {
            for (int x = 0; x < kWindowWidth; ++x) {
                if (shownPixel(rig.preview, x, y) != (still.pixel(x, y) & 0xFFFFFF)) {
                    return false;
                }
            }
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(showsCrop(), 3000);
}

void CameraPreviewTest::mjpegStillIsDecoded() {
    KnownCharactersDir dir;
    QVERIFY(dir.isValid());
    QImage flat(kWindowWidth, kWindowHeight, QImage::Format_RGB888);
    flat.fill(qRgb(200, 120, 40));
    const QString jpeg = dir.filePath(QStringLiteral("flat.jpg"));
    QVERIFY(flat.save(jpeg, "JPEG", 95));

    Rig rig;
    // The source hands over image/jpeg; decoding is the preview's job.
    rig.session.setSourceDescription(
        QStringLiteral("multifilesrc location=\"%1\" loop=true caps=image/jpeg,framerate=10/1")
            .arg(jpeg));
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    for (int y = 0; y < kWindowHeight; y += 7) {
        for (int x = 0; x < kWindowWidth; x += 7) {
            const QRgb pixel = shownPixel(rig.preview, x, y);
            QVERIFY(qAbs(qBlue(pixel) - 40) <= 6 && qAbs(qGreen(pixel) - 120) <= 6 &&
                    qAbs(qRed(pixel) - 200) <= 6);
        }
    }
}

void CameraPreviewTest::previewRateLimitsFrames_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("rateMs");
    QTest::addColumn<double>("atMostPerSecond");
    QTest::newRow("raw, 100 ms: ten a second, not thirty")
        << QStringLiteral(
               "videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=30/1")
        << 100 << 10.0;
    QTest::newRow("raw, 250 ms: four a second")
        << QStringLiteral(
               "videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=30/1")
        << 250 << 4.0;
    QTest::newRow("MJPEG, limited before decoding")
        << QStringLiteral(
               "videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=30/1 ! "
               "jpegenc")
        << 100 << 10.0;
}

// A slow machine shows fewer frames, never more: only the upper bound is
// checked, and that frames come at all.
void CameraPreviewTest::previewRateLimitsFrames() {
    QFETCH(QString, source);
    QFETCH(int, rateMs);
    QFETCH(double, atMostPerSecond);
    Rig rig;
    rig.session.setFrameIntervalMs(rateMs);
    rig.session.setSourceDescription(source);
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QSignalSpy frames(rig.preview, &CameraPreview::shownImageChanged);
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 5000);
    QTest::qWait(1000);
    const double seconds = clock.elapsed() / 1000.0;
    QVERIFY2(frames.count() <= atMostPerSecond * seconds + 2,
             qPrintable(QStringLiteral("%1 frames in %2 s").arg(frames.count()).arg(seconds)));
}

void CameraPreviewTest::disabledPreviewShowsNoNewFrames() {
    Rig rig;
    rig.session.setSourceDescription(
        QStringLiteral("videotestsrc is-live=true pattern=ball ! "
                       "video/x-raw,width=320,height=240,framerate=30/1"));
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    rig.session.setRunning(false);
    // A frame already on its way may still land, however late; then none.
    QSignalSpy frames(rig.preview, &CameraPreview::shownImageChanged);
    QImage before;
    for (int window = 0; window < 20; ++window) {
        frames.clear();
        before = rig.preview->shownImage().copy();
        QTest::qWait(600);
        if (frames.isEmpty()) break;
    }
    QCOMPARE(frames.count(), 0);
    QCOMPARE(rig.preview->shownImage(), before);
    QVERIFY(!isBlack(before));

    rig.session.setRunning(true);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, 3000);
}

// Asked to, the preview keeps new frames back until its owner samples it,
// with one call that shows the newest frame and copies what is shown.
void CameraPreviewTest::framesWaitForRequestWhenAsked() {
    Rig rig;
    rig.preview->setPresentOnRequest(true);
    rig.session.setSourceDescription(
        QStringLiteral("videotestsrc is-live=true pattern=ball ! "
                       "video/x-raw,width=320,height=240,framerate=30/1"));
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    const QImage first = rig.preview->shownImage().copy();
    QVERIFY(!isBlack(first));  // the first frame shows at once
    QSignalSpy frames(rig.preview, &CameraPreview::shownImageChanged);
    QTest::qWait(500);
    QCOMPARE(frames.count(), 0);
    QCOMPARE(rig.preview->shownImage(), first);

    // The copy lands at (2, 2) of the image, clipped to it; the rows and
    // columns before that stay as they were.
    QImage sampled(160, 120, QImage::Format_BGR888);
    sampled.fill(Qt::white);
    const analysis::BgrImageView view{sampled.bits(), sampled.width(), sampled.height(),
                                      sampled.bytesPerLine()};
    CameraPreview::FrameMark mark;
    QCOMPARE(rig.preview->copyNewFrame(view, QPoint(2, 2), mark), CameraPreview::FrameCopy::Copied);
    // No newer frame from now on, however long the check below takes on a
    // busy machine.
    rig.session.setFrameIntervalMs(3600 * 1000);
    QCOMPARE(frames.count(), 1);
    QVERIFY(rig.preview->shownImage() != first);
    for (int y = 0; y < sampled.height(); ++y) {
        for (int x = 0; x < sampled.width(); ++x) {
            const QRgb want =
                x < 2 || y < 2 ? qRgb(255, 255, 255) : shownPixel(rig.preview, x - 2, y - 2);
            if ((sampled.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF)) {
                QFAIL(qPrintable(QStringLiteral("copied pixel (%1, %2) differs").arg(x).arg(y)));
            }
        }
    }
    // Nothing newer yet: nothing shown, nothing copied.
    sampled.fill(Qt::white);
    QCOMPARE(rig.preview->copyNewFrame(view, QPoint(2, 2), mark),
             CameraPreview::FrameCopy::Unchanged);
    QCOMPARE(frames.count(), 1);
    QCOMPARE(sampled.pixel(80, 60), qRgb(255, 255, 255));
    // Another image with a mark of its own is behind: it gets the same
    // picture, and the first image's mark is left as it was.
    QImage other(160, 120, QImage::Format_BGR888);
    other.fill(Qt::white);
    CameraPreview::FrameMark otherMark;
    QCOMPARE(rig.preview->copyNewFrame(
                 {other.bits(), other.width(), other.height(), other.bytesPerLine()}, QPoint(2, 2),
                 otherMark),
             CameraPreview::FrameCopy::Copied);
    QCOMPARE(other.pixel(80, 60) & 0xFFFFFF, shownPixel(rig.preview, 78, 58) & 0xFFFFFF);
    QCOMPARE(rig.preview->copyNewFrame(view, QPoint(2, 2), mark),
             CameraPreview::FrameCopy::Unchanged);
}

void CameraPreviewTest::lostSourceTurnsBlackAndIsPickedUpAgain_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("stream that ends (EOS)") << QStringLiteral("eos");
    QTest::newRow("looping JPEG file removed") << QStringLiteral("removed");
    QTest::newRow("network camera stalls") << QStringLiteral("stall");
}

void CameraPreviewTest::lostSourceTurnsBlackAndIsPickedUpAgain() {
    QFETCH(QString, kind);
    KnownCharactersDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("face.jpg"));
    const QString spare = dir.filePath(QStringLiteral("spare.jpg"));
    const QImage still = patternImage(kWindowWidth, kWindowHeight);
    QVERIFY(still.save(file, kind == QLatin1String("eos") ? "PNG" : "JPEG"));
    QVERIFY(QFile::copy(file, spare));
    MjpegServer server(still);

    Rig rig;
    rig.session.setReconnectIntervalMs(300);
    rig.session.setNoFrameTimeoutMs(800);
    if (kind == QLatin1String("eos")) {
        rig.session.setSourceDescription(
            QStringLiteral("filesrc location=\"%1\" ! pngdec ! imagefreeze num-buffers=25")
                .arg(file));
    } else if (kind == QLatin1String("removed")) {
        rig.session.setSourceDescription(
            QStringLiteral("multifilesrc location=\"%1\" loop=true caps=image/jpeg,framerate=10/1")
                .arg(file));
    } else {
        rig.session.setSourceDescription(server.source());
    }
    QSignalSpy streaming(&rig.session, &capture::CameraSession::streamingChanged);
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QVERIFY(!isBlack(rig.preview->shownImage()));
    if (kind == QLatin1String("removed")) {
        QVERIFY(QFile::remove(file));
    } else if (kind == QLatin1String("stall")) {
        server.setSending(false);
    }

    // The source goes: black, so a stale frame cannot linger.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.session.isStreaming(), 5000);
    QVERIFY(isBlack(rig.preview->shownImage()));
    QVERIFY(!rig.session.lastError().isEmpty());

    if (kind == QLatin1String("removed")) {
        // Gone for several retries: it stays black.
        QTest::qWait(1000);
        QVERIFY(isBlack(rig.preview->shownImage()));
        QVERIFY(!rig.session.isStreaming());
        QVERIFY(QFile::copy(spare, file));
    }

    // Back again: frames are shown without anyone calling connect.
    bool sawFrame = false;
    connect(rig.preview, &CameraPreview::shownImageChanged, rig.preview,
            [&] { sawFrame = sawFrame || !isBlack(rig.preview->shownImage()); });
    QTRY_VERIFY_WITH_TIMEOUT(sawFrame, 8000);
    // Connected, lost, streaming again.
    QVERIFY(streaming.count() >= 3);
    QCOMPARE(streaming.at(0).at(0).toBool(), true);
    QCOMPARE(streaming.at(1).at(0).toBool(), false);
    QCOMPARE(streaming.at(2).at(0).toBool(), true);
}

// One picture every three seconds is slow, not stalled; and after the
// camera has been released and taken again, the first picture of the new
// connection may take as long as a first connect may.
void CameraPreviewTest::slowLiveSourceKeepsShowing() {
    Rig rig;
    // A frame every 4 s against a 3 s no-frame timeout: only the source's
    // own interval keeps it from counting as lost, and the 3 s on top of
    // that interval leave room for a busy machine.
    rig.session.setNoFrameTimeoutMs(3000);
    rig.session.setConnectTimeoutMs(8000);
    rig.session.setSourceDescription(
        QStringLiteral("videotestsrc is-live=true pattern=ball ! "
                       "video/x-raw,width=162,height=122,framerate=1/4"));
    QSignalSpy streaming(&rig.session, &capture::CameraSession::streamingChanged);
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QSignalSpy frames(rig.preview, &CameraPreview::shownImageChanged);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, 15000);
    QCOMPARE(streaming.count(), 1);  // never lost on the way

    rig.session.setSuspended(true);
    rig.session.setSuspended(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.session.isStreaming(), 12000);
    QVERIFY(!isBlack(rig.preview->shownImage()));
}

// A source that blocks while starting (a network host that never answers)
// holds a worker thread, not the window: the event loop keeps turning, the
// connect gives up at its timeout, and tearing the preview down returns at
// once.
void CameraPreviewTest::blockingSourceNeverBlocksTheWindow() {
    const UnansweredPort port;
    LoopWatch watch;
    QElapsedTimer clock;
    clock.start();
    auto rig = std::make_unique<Rig>();
    rig->session.setConnectTimeoutMs(1500);
    rig->session.setSourceDescription(
        QStringLiteral("tcpclientsrc host=127.0.0.1 port=%1 ! multipartdemux").arg(port.port()));
    QVERIFY(!connectAndWait(rig->session, 0));
    QVERIFY2(rig->session.lastError().contains(QStringLiteral("no video arrived")),
             qPrintable(rig->session.lastError()));
    // Waiting for the blocked thread would last as long as the system's
    // own connect timeout (about two minutes): bounds far above what a
    // busy machine takes, far below that.
    constexpr qint64 kFarBelowTheSystemTimeout = 30000;
    QVERIFY2(clock.elapsed() < kFarBelowTheSystemTimeout,
             qPrintable(QString::number(clock.elapsed())));

    // The same while it retries behind a shown window.
    rig->session.startConnecting(0);
    QTest::qWait(500);
    clock.restart();
    rig.reset();
    QVERIFY2(clock.elapsed() < kFarBelowTheSystemTimeout,
             qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(200);
    QVERIFY2(watch.longestGapMs() < kFarBelowTheSystemTimeout,
             qPrintable(QString::number(watch.longestGapMs())));
}

// A network camera's MJPEG, cut into parts by multipartdemux, carries no
// timestamps; it plays, limited to the preview rate by arrival time.
void CameraPreviewTest::untimestampedNetworkMjpegPlays() {
    MjpegServer server(patternImage(320, 240), 33);
    const CaptureLog log;
    Rig rig;
    rig.session.setSourceDescription(server.source());
    QSignalSpy streaming(&rig.session, &capture::CameraSession::streamingChanged);
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    const QRgb corner = shownPixel(rig.preview, 0, 0);
    QVERIFY(qAbs(qRed(corner)) <= 8 && qAbs(qGreen(corner)) <= 8 && qAbs(qBlue(corner)) <= 8);
    // Pictures keep coming: past the stall time it has not been lost.
    QVERIFY(log.waitFor(QStringLiteral("video came within the stall limit")));
    QVERIFY(rig.session.isStreaming());
    QCOMPARE(streaming.count(), 1);
}

// Suspended, the pipeline really stops: the network camera sees its
// connection closed; resumed, a new connection brings pictures back.
void CameraPreviewTest::suspendReleasesAndResumeTakesAgain() {
    MjpegServer server(patternImage(320, 240));
    Rig rig;
    rig.session.setSourceDescription(server.source());
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QCOMPARE(server.connections(), 1);

    rig.session.setSuspended(true);
    QVERIFY(rig.session.isSuspended());
    QVERIFY(!rig.session.isStreaming());
    QVERIFY(isBlack(rig.preview->shownImage()));
    QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 5000);
    QVERIFY(capture::waitForReleasedPipelines(5000));
    QTest::qWait(300);
    QCOMPARE(server.connections(), 1);  // nothing retried while suspended

    rig.session.setSuspended(false);
    QTRY_VERIFY_WITH_TIMEOUT(rig.session.isStreaming(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!isBlack(rig.preview->shownImage()), 5000);
    QCOMPARE(server.connections(), 2);
}

// The face judge's pictures: at most 640 x 480 in the source's aspect
// ratio, never enlarged, RGB; a still picture's stays once its pipeline has
// ended.
void CameraPreviewTest::judgePictures_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280 x 720 live")
        << QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=1280,height=720")
        << QSize(640, 360);
    QTest::newRow("800 x 600") << QStringLiteral("videotestsrc ! video/x-raw,width=800,height=600")
                               << QSize(640, 480);
    QTest::newRow("320 x 240 still") << QStringLiteral("filesrc location=%1") << QSize(320, 240);
}

void CameraPreviewTest::judgePictures() {
    QFETCH(QString, source);
    QFETCH(QSize, size);
    const Pictures pictures;
    Rig rig;
    rig.session.setSourceDescription(pictures.fill(source));
    rig.session.setJudgePictures(std::make_shared<common::LatestPicture>());
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.session.judgePicture().isNull(), 10000);
    const QImage picture = rig.session.judgePicture();
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.format(), QImage::Format_RGB888);
    QVERIFY(rig.session.sourceIdentity().startsWith(QStringLiteral("source:")));
    if (source.contains(QStringLiteral("%1"))) {
        // The still's own pixels, at their own size.
        QCOMPARE(picture.convertToFormat(QImage::Format_RGB32),
                 patternImage(320, 240).convertToFormat(QImage::Format_RGB32));
    }
}

// Off by default; switched on and off while video arrives, the pipeline
// runs on: the camera is never opened again, and the preview streams on.
void CameraPreviewTest::judgePicturesSwitchedWhileRunning() {
    MjpegServer server(patternImage(320, 240));
    Rig rig;
    rig.session.setSourceDescription(server.source());
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QSignalSpy streaming(&rig.session, &capture::CameraSession::streamingChanged);
    QVERIFY(rig.session.judgePicture().isNull());

    for (int round = 0; round < 2; ++round) {
        const auto pictures = std::make_shared<common::LatestPicture>();
        rig.session.setJudgePictures(pictures);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.session.judgePicture().isNull(), 10000);
        QCOMPARE(rig.session.judgePicture().size(), QSize(320, 240));

        rig.session.setJudgePictures(nullptr);
        QVERIFY(rig.session.judgePicture().isNull());
        // None goes to the mailbox given before (but one already on its
        // way, however late it lands).
        bool settled = false;
        for (int window = 0; window < 20 && !settled; ++window) {
            const std::uint64_t last = pictures->latest().generation;
            QTest::qWait(300);
            settled = pictures->latest().generation == last;
        }
        QVERIFY(settled);
    }
    QCOMPARE(server.connections(), 1);
    QVERIFY(rig.session.isStreaming());
    QVERIFY(streaming.isEmpty());
}

// A long description is parsed for the first connect, which waits for it;
// while each pipeline runs the next bin is parsed, so the reconnects (here
// for the judge's pictures, on and off) each find theirs ready and wait for
// no parse.
void CameraPreviewTest::reconnectsFindTheDescriptionParsed() {
    QString text = QStringLiteral("videotestsrc is-live=true");
    for (int i = 0; i < 200; ++i) text += QStringLiteral(" ! identity");
    const capture::SourceDescription description(text);
    Rig rig;
    // Two hundred elements take a busy machine far longer to start than a
    // camera's first picture is given: a bound for a failing run only.
    rig.session.setConnectTimeoutMs(60000);
    rig.session.setSourceDescription(description);
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QCOMPARE(description.parseCount().takesThatWaited, 1);

    // Bounds for a failing run only: a parse of 200 elements takes a
    // second or so.
    constexpr int kParseBoundMs = 120000;
    for (int reconnect = 1; reconnect <= 3; ++reconnect) {
        QTRY_VERIFY_WITH_TIMEOUT(description.parseCount().binReady, kParseBoundMs);
        QCOMPARE(description.parseCount().parses, reconnect + 1);
        // A reconnect: released and taken again, as a pause does.
        rig.session.setSuspended(true);
        rig.session.setSuspended(false);
        // Taken by the new pipeline, and the next one parsed meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(description.parseCount().parses == reconnect + 2 &&
                                     description.parseCount().binReady && rig.session.isStreaming(),
                                 kParseBoundMs);
    }
    QCOMPARE(description.parseCount().takesThatWaited, 1);
}

void CameraPreviewTest::listedCamerasMatchTheDevices() {
    const std::vector<capture::CameraInfo> cameras = capture::listCameras();
    if (!hasVideoDevices()) {
        QVERIFY(cameras.empty());
        return;
    }
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        QCOMPARE(cameras[i].index, static_cast<int>(i));
        QVERIFY(QFile::exists(cameras[i].devicePath));
    }
}

void CameraPreviewTest::realCameraConnectsOrSaysWhy() {
    if (!hasVideoDevices()) {
        QSKIP("no /dev/video* on this machine");
    }
    Rig rig;
    if (connectAndWait(rig.session, 0)) {
        QVERIFY(rig.session.isStreaming());
    } else {
        // Busy, no permission, or not a camera: it must say so.
        QVERIFY(!rig.session.lastError().isEmpty());
    }
}

QTEST_MAIN(CameraPreviewTest)
#include "camera_preview_test.moc"
