// The preview widget against real GStreamer pipelines: test patterns and
// stills written at run time stand in for a camera.

#include "camera_preview.h"
#include "camera_list.h"
#include "test_sources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

using capture::CameraPreview;

namespace {

constexpr int kWindowWidth = 162;
constexpr int kWindowHeight = 122;

// Every pixel different from its neighbours, so a shifted or mirrored copy
// cannot pass for the original.
QImage patternImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb((x * 7 + y * 13) & 0xFF, y & 0xFF, x & 0xFF));
        }
    }
    return image;
}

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

// The 24-bit BGR bytes of a pixel.
struct Bgr {
    std::uint8_t b, g, r;
    bool operator==(const Bgr&) const = default;
};

Bgr shownPixel(const QImage& shown, int x, int y) {
    const std::uint8_t* p = shown.constScanLine(y) + x * 3;
    return {p[0], p[1], p[2]};
}

Bgr bgrOf(QRgb colour) {
    return {static_cast<std::uint8_t>(qBlue(colour)), static_cast<std::uint8_t>(qGreen(colour)),
            static_cast<std::uint8_t>(qRed(colour))};
}

bool isBlack(const QImage& shown) {
    for (int y = 0; y < shown.height(); ++y) {
        const std::uint8_t* row = shown.constScanLine(y);
        for (int i = 0; i < shown.width() * 3; ++i) {
            if (row[i] != 0) {
                return false;
            }
        }
    }
    return true;
}

// A main window with the preview at (2, 2), as the program has it.
struct Rig {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    CameraPreview* preview = nullptr;

    Rig() {
        window->resize(400, 300);
        preview = new CameraPreview(QStringLiteral("preview"),
                                    QRect(2, 2, kWindowWidth, kWindowHeight), window.get());
        preview->setPreviewRateMs(100);
        preview->setScalingEnabled(true);
        preview->setPreviewEnabled(true);
        window->show();
    }
};

}  // namespace

class CameraPreviewTest : public QObject {
    Q_OBJECT

private slots:
    void connectSucceeds_data();
    void connectSucceeds();
    void connectFails_data();
    void connectFails();
    void copiesExactlyWhatIsShown_data();
    void copiesExactlyWhatIsShown();
    void stretchesTwiceSizeStillIntoFlatBlocks();
    void scalingCanBeSwitchedOffWhileRunning();
    void mjpegStillIsDecoded();
    void previewRateLimitsFrames_data();
    void previewRateLimitsFrames();
    void disabledPreviewShowsNoNewFrames();
    void lostSourceTurnsBlackAndIsPickedUpAgain_data();
    void lostSourceTurnsBlackAndIsPickedUpAgain();
    void listedCamerasMatchTheDevices();
    void realCameraConnectsOrSaysWhy();
};

void CameraPreviewTest::connectSucceeds_data() {
    QTest::addColumn<QString>("source");  // %1: a PNG still, %2: a JPEG still
    QTest::newRow("test pattern") << QStringLiteral("videotestsrc");
    QTest::newRow("live VGA test pattern") << QStringLiteral(
        "videotestsrc is-live=true ! video/x-raw,width=640,height=480,framerate=30/1");
    QTest::newRow("PNG still") << QStringLiteral("filesrc location=%1 ! pngdec ! imagefreeze");
    QTest::newRow("MJPEG stream") << QStringLiteral(
        "videotestsrc ! video/x-raw,width=320,height=240 ! jpegenc");
    QTest::newRow("looping JPEG file")
        << QStringLiteral("multifilesrc location=%2 loop=true caps=image/jpeg,framerate=15/1");
}

void CameraPreviewTest::connectSucceeds() {
    QFETCH(QString, source);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("face.png"));
    const QString jpeg = dir.filePath(QStringLiteral("face.jpg"));
    QVERIFY(patternImage(320, 240).save(png));
    QVERIFY(patternImage(320, 240).save(jpeg, "JPEG", 90));

    Rig rig;
    rig.preview->setSourceDescription(
        QString(source).replace(QStringLiteral("%1"), png).replace(QStringLiteral("%2"), jpeg));
    QSignalSpy frames(rig.preview, &CameraPreview::shownImageChanged);
    QVERIFY2(rig.preview->connectCamera(0), qPrintable(rig.preview->lastError()));
    QVERIFY(rig.preview->lastError().isEmpty());
    QVERIFY(rig.preview->isStreaming());
    QCOMPARE(rig.preview->shownImage().size(), QSize(kWindowWidth, kWindowHeight));
    QCOMPARE(rig.preview->shownImage().format(), QImage::Format_BGR888);
    QVERIFY(!isBlack(rig.preview->shownImage()));
    // And it keeps coming.
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 3000);
}

void CameraPreviewTest::connectFails_data() {
    QTest::addColumn<QString>("source");  // %1: a 64x48 PNG still
    QTest::addColumn<int>("camera");
    QTest::addColumn<QString>("reasonHas");
    QTest::addColumn<bool>("needsNoCameras");
    QTest::newRow("missing still file")
        << QStringLiteral("filesrc location=/nonexistent/face.png ! pngdec ! imagefreeze") << 0
        << QStringLiteral("not found") << false;
    QTest::newRow("no such camera node") << QStringLiteral("v4l2src device=/dev/video-nonexistent")
                                         << 0 << QStringLiteral("not found") << false;
    QTest::newRow("audio, no video") << QStringLiteral("audiotestsrc") << 0 << QString() << false;
    QTest::newRow("ends before its first frame")
        << QStringLiteral("videotestsrc num-buffers=0") << 0 << QStringLiteral("ended") << false;
    QTest::newRow("format not negotiable")
        << QStringLiteral("filesrc location=%1 ! pngdec ! video/x-raw,width=8 ! imagefreeze") << 0
        << QStringLiteral("negotiated") << false;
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
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("face.png"));
    QVERIFY(patternImage(64, 48).save(png));
    Rig rig;
    rig.preview->setSourceDescription(QString(source).replace(QStringLiteral("%1"), png));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!rig.preview->connectCamera(camera));
    // Bounded: the connect timeout is 5 s, and failures come sooner.
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    const QString reason = rig.preview->lastError();
    QVERIFY(!reason.isEmpty());
    QVERIFY(!reason.contains(QLatin1Char('\n')));
    QVERIFY2(reason.contains(reasonHas, Qt::CaseInsensitive), qPrintable(reason));
    QVERIFY(!rig.preview->isStreaming());
    QVERIFY(isBlack(rig.preview->shownImage()));
}

void CameraPreviewTest::copiesExactlyWhatIsShown_data() {
    QTest::addColumn<QSize>("stillSize");
    QTest::addColumn<bool>("scaling");
    QTest::addColumn<QSize>("targetSize");
    QTest::addColumn<QPoint>("at");
    // The program's own copy: the 162x122 window into a 160x120 image at (2, 2).
    QTest::newRow("window-sized, scaled, into the work image at (2,2)")
        << QSize(162, 122) << true << QSize(160, 120) << QPoint(2, 2);
    QTest::newRow("window-sized, scaled, whole window at origin")
        << QSize(162, 122) << true << QSize(162, 122) << QPoint(0, 0);
    QTest::newRow("window-sized, scaled, negative offset")
        << QSize(162, 122) << true << QSize(160, 120) << QPoint(-10, -5);
    QTest::newRow("window-sized, scaled, far corner")
        << QSize(162, 122) << true << QSize(160, 120) << QPoint(150, 110);
    QTest::newRow("smaller still, native size")
        << QSize(100, 80) << false << QSize(160, 120) << QPoint(2, 2);
    QTest::newRow("larger still, native size")
        << QSize(200, 150) << false << QSize(160, 120) << QPoint(2, 2);
}

void CameraPreviewTest::copiesExactlyWhatIsShown() {
    QFETCH(QSize, stillSize);
    QFETCH(bool, scaling);
    QFETCH(QSize, targetSize);
    QFETCH(QPoint, at);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QImage still = patternImage(stillSize.width(), stillSize.height());
    const QString png = dir.filePath(QStringLiteral("still.png"));
    QVERIFY(still.save(png));

    Rig rig;
    rig.preview->setScalingEnabled(scaling);
    rig.preview->setSourceDescription(stillSource(png));
    QVERIFY2(rig.preview->connectCamera(0), qPrintable(rig.preview->lastError()));

    // What the window must show: the still at its top-left, black beyond it.
    auto expected = [&still](int x, int y) {
        return x < still.width() && y < still.height() ? bgrOf(still.pixel(x, y)) : Bgr{0, 0, 0};
    };
    const QImage& shown = rig.preview->shownImage();
    QCOMPARE(shown.size(), QSize(kWindowWidth, kWindowHeight));
    for (int y = 0; y < kWindowHeight; ++y) {
        for (int x = 0; x < kWindowWidth; ++x) {
            if (!(shownPixel(shown, x, y) == expected(x, y))) {
                QFAIL(qPrintable(QStringLiteral("window pixel (%1, %2) differs").arg(x).arg(y)));
            }
        }
    }

    // A caller's image with padded rows, filled with a marker.
    const int bytesPerRow = targetSize.width() * 3 + 5;
    std::vector<std::uint8_t> target(static_cast<std::size_t>(bytesPerRow * targetSize.height()),
                                     0xAB);
    rig.preview->copyShownPixels(target.data(), targetSize.width(), targetSize.height(),
                                 bytesPerRow, at.x(), at.y());
    for (int ty = 0; ty < targetSize.height(); ++ty) {
        for (int i = 0; i < bytesPerRow; ++i) {
            const int tx = i / 3;
            const int wx = tx - at.x();
            const int wy = ty - at.y();
            const bool covered = tx < targetSize.width() && wx >= 0 && wx < kWindowWidth &&
                                 wy >= 0 && wy < kWindowHeight;
            const std::uint8_t got = target[static_cast<std::size_t>(ty * bytesPerRow + i)];
            std::uint8_t want = 0xAB;
            if (covered) {
                const Bgr pixel = expected(wx, wy);
                const std::uint8_t channels[3] = {pixel.b, pixel.g, pixel.r};
                want = channels[i % 3];
            }
            if (got != want) {
                QFAIL(qPrintable(QStringLiteral("target byte %1 of row %2: %3, wanted %4")
                                     .arg(i)
                                     .arg(ty)
                                     .arg(got)
                                     .arg(want)));
            }
        }
    }
}

void CameraPreviewTest::stretchesTwiceSizeStillIntoFlatBlocks() {
    // 36-pixel squares of a 324x244 still become 18-pixel squares in the
    // window; away from their edges they must keep their colour exactly.
    constexpr int kBlock = 36;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("big.png"));
    QVERIFY(blockImage(2 * kWindowWidth, 2 * kWindowHeight, kBlock).save(png));

    Rig rig;
    rig.preview->setSourceDescription(stillSource(png));
    QVERIFY2(rig.preview->connectCamera(0), qPrintable(rig.preview->lastError()));
    const QImage& shown = rig.preview->shownImage();
    int checked = 0;
    for (int y = 0; y < kWindowHeight; ++y) {
        for (int x = 0; x < kWindowWidth; ++x) {
            const int inX = x % (kBlock / 2);
            const int inY = y % (kBlock / 2);
            if (inX < 2 || inX > kBlock / 2 - 3 || inY < 2 || inY > kBlock / 2 - 3) {
                continue;
            }
            ++checked;
            const Bgr want = bgrOf(blockColour(2 * x / kBlock, 2 * y / kBlock));
            if (!(shownPixel(shown, x, y) == want)) {
                QFAIL(qPrintable(QStringLiteral("window pixel (%1, %2) differs").arg(x).arg(y)));
            }
        }
    }
    QVERIFY(checked > kWindowWidth * kWindowHeight / 2);
}

void CameraPreviewTest::scalingCanBeSwitchedOffWhileRunning() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QImage still = patternImage(2 * kWindowWidth, 2 * kWindowHeight);
    const QString png = dir.filePath(QStringLiteral("big.png"));
    QVERIFY(still.save(png));

    Rig rig;
    rig.preview->setSourceDescription(stillSource(png));
    QVERIFY2(rig.preview->connectCamera(0), qPrintable(rig.preview->lastError()));
    rig.preview->setScalingEnabled(false);
    // Native size: the still's top-left corner, pixel for pixel.
    auto showsCrop = [&] {
        const QImage& shown = rig.preview->shownImage();
        for (int y = 0; y < kWindowHeight; ++y) {
            for (int x = 0; x < kWindowWidth; ++x) {
                if (!(shownPixel(shown, x, y) == bgrOf(still.pixel(x, y)))) {
                    return false;
                }
            }
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(showsCrop(), 3000);
}

void CameraPreviewTest::mjpegStillIsDecoded() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage flat(kWindowWidth, kWindowHeight, QImage::Format_RGB888);
    flat.fill(qRgb(200, 120, 40));
    const QString jpeg = dir.filePath(QStringLiteral("flat.jpg"));
    QVERIFY(flat.save(jpeg, "JPEG", 95));

    Rig rig;
    // The source hands over image/jpeg; decoding is the preview's job.
    rig.preview->setSourceDescription(
        QStringLiteral("multifilesrc location=\"%1\" loop=true caps=image/jpeg,framerate=10/1")
            .arg(jpeg));
    QVERIFY2(rig.preview->connectCamera(0), qPrintable(rig.preview->lastError()));
    const QImage& shown = rig.preview->shownImage();
    for (int y = 0; y < kWindowHeight; y += 7) {
        for (int x = 0; x < kWindowWidth; x += 7) {
            const Bgr pixel = shownPixel(shown, x, y);
            QVERIFY(qAbs(pixel.b - 40) <= 6 && qAbs(pixel.g - 120) <= 6 &&
                    qAbs(pixel.r - 200) <= 6);
        }
    }
}

void CameraPreviewTest::previewRateLimitsFrames_data() {
    QTest::addColumn<int>("rateMs");
    QTest::addColumn<double>("expectedPerSecond");
    QTest::newRow("100 ms: ten a second, not thirty") << 100 << 10.0;
    QTest::newRow("250 ms: four a second") << 250 << 4.0;
}

void CameraPreviewTest::previewRateLimitsFrames() {
    QFETCH(int, rateMs);
    QFETCH(double, expectedPerSecond);
    Rig rig;
    rig.preview->setPreviewRateMs(rateMs);
    rig.preview->setSourceDescription(QStringLiteral(
        "videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=30/1"));
    QVERIFY2(rig.preview->connectCamera(0), qPrintable(rig.preview->lastError()));
    QSignalSpy frames(rig.preview, &CameraPreview::shownImageChanged);
    constexpr int kWindowMs = 1500;
    QTest::qWait(kWindowMs);
    const double expected = expectedPerSecond * kWindowMs / 1000.0;
    // Loose: this checks that frames are dropped, not how fast anything is.
    QVERIFY2(frames.count() >= expected * 0.6 && frames.count() <= expected * 1.3 + 1,
             qPrintable(QStringLiteral("%1 frames in %2 ms").arg(frames.count()).arg(kWindowMs)));
}

void CameraPreviewTest::disabledPreviewShowsNoNewFrames() {
    Rig rig;
    rig.preview->setSourceDescription(
        QStringLiteral("videotestsrc is-live=true pattern=ball ! "
                       "video/x-raw,width=320,height=240,framerate=30/1"));
    QVERIFY2(rig.preview->connectCamera(0), qPrintable(rig.preview->lastError()));
    rig.preview->setPreviewEnabled(false);
    QTest::qWait(150);  // a wake-up already posted may still land
    QSignalSpy frames(rig.preview, &CameraPreview::shownImageChanged);
    const QImage before = rig.preview->shownImage().copy();
    QTest::qWait(600);
    QCOMPARE(frames.count(), 0);
    QCOMPARE(rig.preview->shownImage(), before);
    QVERIFY(!isBlack(before));

    rig.preview->setPreviewEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, 3000);
}

void CameraPreviewTest::lostSourceTurnsBlackAndIsPickedUpAgain_data() {
    QTest::addColumn<QString>("source");  // %1: the file
    QTest::addColumn<bool>("usesFile");   // the file goes away, then comes back
    QTest::newRow("still that ends (EOS)")
        << QStringLiteral("filesrc location=\"%1\" ! pngdec ! imagefreeze num-buffers=25") << true;
    QTest::newRow("looping JPEG file removed")
        << QStringLiteral("multifilesrc location=\"%1\" loop=true caps=image/jpeg,framerate=10/1")
        << true;
    QTest::newRow("stalled source") << QStringLiteral(
                                           "videotestsrc pattern=white ! "
                                           "video/x-raw,width=162,height=122,framerate=1/10")
                                    << false;
}

void CameraPreviewTest::lostSourceTurnsBlackAndIsPickedUpAgain() {
    QFETCH(QString, source);
    QFETCH(bool, usesFile);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("face.img"));
    const QString spare = dir.filePath(QStringLiteral("spare.img"));
    const QImage still = patternImage(kWindowWidth, kWindowHeight);
    const char* format = source.contains(QStringLiteral("jpeg")) ? "JPEG" : "PNG";
    QVERIFY(still.save(file, format));
    QVERIFY(QFile::copy(file, spare));

    Rig rig;
    rig.preview->setReconnectIntervalMs(300);
    rig.preview->setNoFrameTimeoutMs(800);
    rig.preview->setSourceDescription(QString(source).replace(QStringLiteral("%1"), file));
    QSignalSpy streaming(rig.preview, &CameraPreview::streamingChanged);
    QVERIFY2(rig.preview->connectCamera(0), qPrintable(rig.preview->lastError()));
    QVERIFY(!isBlack(rig.preview->shownImage()));
    if (usesFile) {
        QVERIFY(QFile::remove(file));
    }

    // The source goes: black, so a stale frame cannot linger.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.preview->isStreaming(), 5000);
    QVERIFY(isBlack(rig.preview->shownImage()));
    QVERIFY(!rig.preview->lastError().isEmpty());

    if (usesFile) {
        // Gone for several retries: it stays black.
        QTest::qWait(1000);
        QVERIFY(isBlack(rig.preview->shownImage()));
        QVERIFY(!rig.preview->isStreaming());
        QVERIFY(QFile::copy(spare, file));
    }

    // Back again: frames are shown without anyone calling connect.
    bool sawFrame = false;
    connect(rig.preview, &CameraPreview::shownImageChanged, rig.preview,
            [&] { sawFrame = sawFrame || !isBlack(rig.preview->shownImage()); });
    QTRY_VERIFY_WITH_TIMEOUT(sawFrame, 5000);
    // Connected, lost, streaming again.
    QVERIFY(streaming.count() >= 3);
    QCOMPARE(streaming.at(0).at(0).toBool(), true);
    QCOMPARE(streaming.at(1).at(0).toBool(), false);
    QCOMPARE(streaming.at(2).at(0).toBool(), true);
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
    if (rig.preview->connectCamera(0)) {
        QVERIFY(rig.preview->isStreaming());
    } else {
        // Busy, no permission, or not a camera: it must say so.
        QVERIFY(!rig.preview->lastError().isEmpty());
    }
}

QTEST_MAIN(CameraPreviewTest)
#include "camera_preview_test.moc"
