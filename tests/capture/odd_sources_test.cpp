// Sources of the user's own that are odd in one way or another: a stream
// that only type-finding tells apart, a file name that is not UTF-8, a very
// long description, a first picture that takes its time.
// SPDX-License-Identifier: GPL-3.0-or-later

#include "capture/camera_session.h"
#include "support/known_folder.h"
#include "support/loop_watch.h"
#include "support/mjpeg_server.h"
#include "support/pattern_image.h"
#include "support/preview_rig.h"

#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <mutex>
#include <vector>

using capture::CameraSession;

namespace {

// Each parse of a source description, as the capture layer's trail tells
// it: on which thread, from when to when (LoopWatch::now() times).
struct Parse {
    Qt::HANDLE thread = nullptr;
    qint64 startMs = 0;
    qint64 endMs = -1;
};

struct ParseTrail {
    std::mutex mutex;
    std::vector<Parse> parses;
};

ParseTrail* trail = nullptr;
QtMessageHandler otherMessages = nullptr;

void recordParses(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (qstrcmp(context.category, "sitback.capture") != 0 || trail == nullptr) {
        if (otherMessages != nullptr) otherMessages(type, context, text);
        return;
    }
    const std::lock_guard<std::mutex> lock(trail->mutex);
    if (text.startsWith(QStringLiteral("parsing the source description"))) {
        trail->parses.push_back({QThread::currentThreadId(), LoopWatch::now(), -1});
    } else if (text.startsWith(QStringLiteral("source description parsed in"))) {
        for (auto parse = trail->parses.rbegin(); parse != trail->parses.rend(); ++parse) {
            if (parse->thread == QThread::currentThreadId() && parse->endMs < 0) {
                parse->endMs = LoopWatch::now();
                break;
            }
        }
    }
}

}  // namespace

class OddSourcesTest : public QObject {
    Q_OBJECT

private slots:
    void streamThatTypeFindsIntoADemuxerPlays();
    void fileNameThatIsNotUtf8Opens();
    void longDescriptionIsParsedOffTheWindowThread();
    void slowFirstPictureIsWaitedFor();
};

// A network camera's multipart MJPEG read with no demuxer named: decodebin
// finds the demuxer itself, as gst-launch-1.0 does, and pictures come
// within the connect timeout.
void OddSourcesTest::streamThatTypeFindsIntoADemuxerPlays() {
    MjpegServer server(patternImage(320, 240));
    Rig rig;
    rig.session.setSourceDescription(
        QStringLiteral("tcpclientsrc host=127.0.0.1 port=%1").arg(server.port()));
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QVERIFY(!isBlack(rig.preview->shownImage()));
    QVERIFY(rig.session.isStreaming());
}

// The description's bytes reach GStreamer as they are: a file whose name
// is not UTF-8 opens.
void OddSourcesTest::fileNameThatIsNotUtf8Opens() {
    KnownCharactersDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.path()) + "/x-\xff.png";
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(patternImage(kWindowWidth, kWindowHeight).save(&buffer, "PNG"));
    }
    std::FILE* file = std::fopen(path.constData(), "wb");
    QVERIFY(file != nullptr);
    QCOMPARE(std::fwrite(png.constData(), 1, png.size(), file), std::size_t(png.size()));
    std::fclose(file);
    // QTemporaryDir cannot remove a name it cannot read as text.
    const auto removeFile = qScopeGuard([&path] { std::remove(path.constData()); });

    Rig rig;
    rig.session.setSourceDescription(
        capture::SourceDescription::fromBytes("filesrc location=\"" + path + "\""));
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    QVERIFY(!isBlack(rig.preview->shownImage()));
}

// GStreamer's parser takes time quadratic in the number of elements. A
// description of 300 elements that keeps ending is parsed for each
// reconnect, never on the window's thread, and the window's event loop
// turns while it is.
void OddSourcesTest::longDescriptionIsParsedOffTheWindowThread() {
    QByteArray description =
        "videotestsrc is-live=true num-buffers=10 ! "
        "video/x-raw,width=162,height=122,framerate=10/1";
    for (int i = 0; i < 298; ++i) description += " ! identity";

    ParseTrail parses;
    trail = &parses;
    QLoggingCategory::setFilterRules(QStringLiteral("sitback.capture.debug=true"));
    otherMessages = qInstallMessageHandler(&recordParses);
    const auto restore = qScopeGuard([] {
        qInstallMessageHandler(otherMessages);
        QLoggingCategory::setFilterRules(QString());
        trail = nullptr;
    });

    LoopWatch watch;
    Rig rig;
    rig.session.setConnectTimeoutMs(120000);
    rig.session.setReconnectIntervalMs(200);
    rig.session.setSourceDescription(capture::SourceDescription::fromBytes(description));
    QSignalSpy streaming(&rig.session, &CameraSession::streamingChanged);
    QVERIFY2(connectAndWait(rig.session, 0), qPrintable(rig.session.lastError()));
    // Connected, then three times lost and connected again.
    QTRY_VERIFY_WITH_TIMEOUT(streaming.count() >= 7, 240000);

    const std::lock_guard<std::mutex> lock(parses.mutex);
    QVERIFY(parses.parses.size() >= 4);
    QStringList figures;
    for (const Parse& parse : parses.parses) {
        QVERIFY2(parse.thread != QThread::currentThreadId(), "parsed on the window's thread");
        if (parse.endMs < 0) continue;  // still running
        figures << QString::number(parse.endMs - parse.startMs);
        // Long enough that the 20 ms timer must have fired, busy machine or not.
        if (parse.endMs - parse.startMs > 1000) {
            QVERIFY(watch.turnedBetween(parse.startMs, parse.endMs));
        }
    }
    qInfo("parse times %s ms; longest event loop gap %lld ms",
          qPrintable(figures.join(QStringLiteral(", "))), watch.longestGapMs());
}

// A source whose first picture comes after 8 s, longer than the connect
// timeout: waited for, with word that it is being waited for.
void OddSourcesTest::slowFirstPictureIsWaitedFor() {
    MjpegServer server(patternImage(320, 240));
    server.setFirstPictureDelayMs(8000);
    Rig rig;
    rig.session.setWaitForSlowSource(true);
    rig.session.setConnectTimeoutMs(5000);
    rig.session.setSourceDescription(server.source());
    QSignalSpy waiting(&rig.session, &CameraSession::waitingForSlowSource);
    QSignalSpy finished(&rig.session, &CameraSession::connectFinished);
    rig.session.startConnecting(0);
    QVERIFY(finished.wait(120000));
    QVERIFY2(finished.constFirst().constFirst().toBool(), qPrintable(rig.session.lastError()));
    QCOMPARE(waiting.count(), 1);
    QVERIFY(!isBlack(rig.preview->shownImage()));
}

QTEST_MAIN(OddSourcesTest)
#include "odd_sources_test.moc"
