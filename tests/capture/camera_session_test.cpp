// A camera session with no view, as --calibrate has it: no widget, not even
// a QGuiApplication. It keeps its source past the stall limit and feeds the
// judge's pictures.
// SPDX-License-Identifier: GPL-3.0-or-later

#include "capture/camera_session.h"

#include <QSignalSpy>
#include <QTest>

#include <gst/video/video.h>

#include <memory>

using capture::CameraSession;

class CameraSessionTest : public QObject {
    Q_OBJECT

private slots:
    void withoutAViewKeepsItsSource();
};

void CameraSessionTest::withoutAViewKeepsItsSource() {
    CameraSession session;
    const auto pictures = std::make_shared<common::LatestPicture>();
    session.setJudgePictures(pictures);
    session.setSourceDescription(QStringLiteral(
        "videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=30/1"));
    QSignalSpy finished(&session, &CameraSession::connectFinished);
    QSignalSpy lost(&session, &CameraSession::lost);
    QSignalSpy frames(&session, &CameraSession::frameArrived);
    session.startConnecting(0);
    QVERIFY(finished.wait(60000));
    QVERIFY2(finished.constFirst().constFirst().toBool(), qPrintable(session.lastError()));

    // Forty frames at ten a second last past the stall limit (2000 ms and
    // the frame interval) twice over: frames nobody shows still count.
    const int from = static_cast<int>(frames.count());
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= from + 40, 120000);
    QCOMPARE(lost.count(), 0);
    QVERIFY(session.isStreaming());
    QVERIFY(!session.judgePicture().isNull());
    QVERIFY(!pictures->latest().picture.isNull());

    // A view that comes later takes each frame as it is told of it, in
    // the main window's preview size (the default shape).
    int taken = 0;
    int wrongSize = 0;
    connect(&session, &CameraSession::frameArrived, this, [&] {
        const capture::gst::SamplePtr frame = session.takeFrame();
        if (!frame) return;
        ++taken;
        GstVideoInfo info;
        if (!gst_video_info_from_caps(&info, gst_sample_get_caps(frame.get())) ||
            GST_VIDEO_INFO_WIDTH(&info) != 162 || GST_VIDEO_INFO_HEIGHT(&info) != 122) {
            ++wrongSize;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(taken >= 3, 60000);
    QCOMPARE(wrongSize, 0);
}

QTEST_GUILESS_MAIN(CameraSessionTest)
#include "camera_session_test.moc"
