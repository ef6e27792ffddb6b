// The main window: the camera connected, the tick, the mask or the face shown.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "analysis/distance.h"
#include "analysis/skin_mask.h"
#include "capture/failure_words.h"
#include "common/screen_fit.h"
#include "face/face_module_loader.h"
#include "history/history_recorder.h"
#include "startup/application_title.h"
#include "startup/handler_guard.h"
#include "ui_Unit1.h"
#include "windows/Unit2.h"
#include "windows/calibration_lead.h"

TForm1* Form1 = nullptr;
QImage WorkBitmap;
QPointer<capture::CameraPreview> CaptureWindow;

namespace {

analysis::BgrImageView viewOf(QImage& image) {
    return {image.bits(), image.width(), image.height(), image.bytesPerLine()};
}

// The camera message (or, for a --source whose file is missing, that
// file's). `detail`, when given, goes under "Show Details...". Shown
// without an event loop of its own; once it is answered (OK, Esc, or
// closed) the process ends at once with exit code 0: nothing has been
// shown yet that needs closing and nothing needs saving.
void showNoCameraMessage(const QString& text, const QString& detail) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
    if (!detail.isEmpty()) box->setDetailedText(detail);
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, [] {
        std::fflush(stderr);
        _exit(0);
    });
    box->show();
}

// The mask (BGR bytes) into the 32-bit picture painted under the preview,
// in place: the same size every tick, so no new picture each time.
void showMask(const QImage& mask, QImage& shown) {
    if (shown.size() != mask.size() || shown.format() != QImage::Format_RGB32) {
        shown = QImage(mask.size(), QImage::Format_RGB32);
    }
    const int width = mask.width();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* from = mask.constScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < width; ++x, from += 3) to[x] = qRgb(from[2], from[1], from[0]);
    }
}

// What a tick adds to the history: the judgement, or no video. No state is
// no face for the face judge; for the skin judge (a count right on a
// threshold) nothing, so its time goes to the next tick's state.
std::optional<history::HistoryState> historyStateOf(bool video,
                                                    std::optional<analysis::DistanceState> state,
                                                    common::JudgeKind judge) {
    using history::HistoryState;
    if (!video) return HistoryState::NoCamera;
    if (!state) {
        if (judge == common::JudgeKind::Face) return HistoryState::NoFace;
        return std::nullopt;
    }
    switch (*state) {
        case analysis::DistanceState::TooClose:
            return HistoryState::TooClose;
        case analysis::DistanceState::TooFar:
            return HistoryState::TooFar;
        case analysis::DistanceState::Appropriate:
            break;
    }
    return HistoryState::Fine;
}

}  // namespace

QString readableCameraName(const CameraChoice& camera) {
    if (camera.sourceDescription.isEmpty()) return {};
    return QStringLiteral("--source ") + QString::fromUtf8(camera.sourceDescription.bytes());
}

TForm1::TForm1(CameraChoice camera, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), camera(std::move(camera)) {
    ui->setupUi(this);

    calibrationLead = new CalibrationLead(*this);
    connect(calibrationLead, &CalibrationLead::gatherNow, this, [this] {
        if (faceJudgeInUse) {
            faceJudgeInUse->calibrate();
        } else {
            calibrationLead->end();
        }
    });

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { runGuarded([this] { Timer1Timer(); }); });

    // A new work image is white in every pixel, so the two rows and columns
    // the frame copy never reaches start out as non-skin.
    WorkBitmap = QImage(160, 120, QImage::Format_BGR888);
    WorkBitmap.fill(Qt::white);
    faceSample.fill(Qt::white);
}

TForm1::~TForm1() = default;

void TForm1::setVisible(bool visible) {
    if (visible && !connected && !waitingShown) {
        // On screen only once the camera answers: the camera message must
        // never follow a window the person has already seen.
        showWhenConnected = true;
        if (!started) runGuarded([this] { FormShow(); });
        return;
    }
    if (!visible) showWhenConnected = false;
    if (visible) {
        appear();
        return;
    }
    QWidget::setVisible(false);
}

void TForm1::appear() {
    if (!isVisible()) {
        // The design's size and place where they fit the screen it opens
        // on; moved in, and cut to the room there is, where they do not (a
        // small screen, or a large scale factor).
        QScreen* on = QGuiApplication::screenAt(geometry().center());
        if (!on) on = screen();
        const QMargins known = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        const QRect fitted = common::fitIntoArea(geometry(), on->availableGeometry(),
                                                 known.isNull() ? common::kUsualFrame : known);
        // Not placed yet: the window manager places it, at its fitted size.
        if (testAttribute(Qt::WA_Moved)) {
            setGeometry(fitted);
        } else {
            resize(fitted.size());
        }
    }
    QWidget::setVisible(true);
}

void TForm1::FormShow() {
    if (started) return;
    started = true;
    CaptureWindow = new capture::CameraPreview(QStringLiteral("영상"), kPreviewGeometry, this);
    CaptureWindow->show();
    CaptureWindow->setSourceDescription(camera.sourceDescription);
    CaptureWindow->setSharedCamera(camera.shared);
    // A source of the user's own (a network camera, say) may take as long
    // as it needs for its first picture, while the window says it waits; a
    // camera that does not answer within the connect timeout is missing.
    CaptureWindow->setWaitForSlowSource(!camera.sourceDescription.isEmpty());
    // The face judge's pictures come from the first pipeline on.
    CaptureWindow->setJudgePictures(faceJudgeInUse ? judgePictures : nullptr);
    connect(CaptureWindow, &capture::CameraPreview::connectFinished, this,
            [this](bool ok) { runGuarded([this, ok] { cameraConnectFinished(ok); }); });
    connect(CaptureWindow, &capture::CameraPreview::waitingForSlowSource, this,
            [this] { waitForSlowSource(); });
    connect(CaptureWindow, &capture::CameraPreview::streamingChanged, this,
            [this](bool streaming) { runGuarded([this, streaming] { tickWhile(streaming); }); });
    CaptureWindow->startConnecting(camera.cameraIndex);
    if (suspended) CaptureWindow->setSuspended(true);
}

void TForm1::cameraConnectFinished(bool ok) {
    if (!ok) {
        if (const QString problem = camera.sourceDescription.parseProblem(); !problem.isEmpty()) {
            emit sourceRejected(problem);
            return;
        }
        const capture::Failure reason =
            (CaptureWindow ? CaptureWindow->lastFailure() : std::nullopt)
                .value_or(capture::Failure{capture::FailureKind::SourceFailed});
        // A file of a --source that is not there is named as missing; the
        // camera message is for cameras.
        const QString missing = camera.sourceDescription.isEmpty() ? QString() : reason.missing();
        if (!missing.isEmpty()) {
            std::fprintf(stderr, "sitback: --source: %s does not exist\n", qPrintable(missing));
            showNoCameraMessage(QStringLiteral("파일이 없습니다: %1").arg(missing), QString());
            return;
        }
        std::fprintf(stderr, "sitback: %s\n", qPrintable(capture::inEnglish(reason)));
        // A --source that is no video at all (a text file, say) is named
        // as such; the camera message is for cameras.
        if (!camera.sourceDescription.isEmpty() && reason.givesNoVideo()) {
            showNoCameraMessage(QStringLiteral("--source에서 영상이 나오지 않습니다."),
                                capture::inKorean(reason));
            return;
        }
        // A --source of the user's own may say why it yields no video, and
        // PipeWire why it gives no camera; the V4L2 path keeps the plain
        // message.
        showNoCameraMessage(QStringLiteral("USB Camera를 연결 해 주세요."),
                            !camera.sourceDescription.isEmpty() || camera.shared
                                ? capture::inKorean(reason)
                                : QString());
        return;
    }
    connected = true;
    // Qt widgets always paint through a back buffer, so there is no
    // double-buffering switch to turn on here.
    if (CaptureWindow) {
        CaptureWindow->setPreviewEnabled(true);
        CaptureWindow->setPreviewRateMs(100);    // one frame every 100 ms
        CaptureWindow->setScalingEnabled(true);  // stretched to 162 x 122
        // New frames wait for the tick, which repaints them with the mask.
        CaptureWindow->setPresentOnRequest(true);
    }
    if (!suspended) tickWhile(CaptureWindow && CaptureWindow->isStreaming());
    if (showWhenConnected) appear();
    emit cameraConnected();
}

void TForm1::tickWhile(bool video) {
    if (!connected || suspended) return;
    if (video) {
        if (!Timer1->isActive()) Timer1->start();
        if (historyRecorder) historyRecorder->setNotWatching(std::nullopt);
        return;
    }
    // Without video nothing can change until a frame comes, which restarts
    // the tick: one last tick says so in the title and blanks the mask. The
    // history counts the time without video when it ends, not by ticking.
    Timer1->stop();
    Timer1Timer();
    if (historyRecorder) historyRecorder->setNotWatching(history::HistoryState::NoCamera);
}

void TForm1::waitForSlowSource() {
    if (connected) return;
    setWindowTitle(kWaitingTitle);
    if (showWhenConnected && !waitingShown) {
        waitingShown = true;
        appear();
    }
}

void TForm1::Timer1Timer() {
    if (faceJudgeInUse) {
        faceTick();
        return;
    }
    // 1. The newest picture into the work image at (2, 2), clipped to it:
    // one call, which also repaints the preview with it. Only while video
    // arrives: without it there is no picture to judge, and a black one
    // must never raise the warning.
    using FrameCopy = capture::CameraPreview::FrameCopy;
    const FrameCopy copy = CaptureWindow
                               ? CaptureWindow->copyNewFrame(
                                     viewOf(WorkBitmap), kPreviewGeometry.topLeft(), workBitmapMark)
                               : FrameCopy::NoVideo;
    const bool video = copy != FrameCopy::NoVideo;
    if (!video) {
        showNoVideo();
    } else if (copy == FrameCopy::Copied) {
        // 2. The mask replaces the frame in place.
        analysis::BuildSkinMask(viewOf(WorkBitmap));

        // 3. Show it under the preview.
        showMask(WorkBitmap, maskImage);
        maskBlank = false;
        update(QRect(kMaskPosition, WorkBitmap.size()));

        // 4-5. Count and judge.
        count = analysis::CountSkinPixels(viewOf(WorkBitmap));
        judgement = analysis::JudgeDistance(count);
    }

    // 6. Too close: raise the warning (after the delay chosen, if any), or
    // end one that ends when the person is back.
    const bool warningAnew =
        warningStep.tick(Form2, judgement.state == analysis::DistanceState::TooClose);

    // 7. Count and judgement into the title; without video, that there is
    // none.
    setWindowTitle(
        video ? QString::fromStdString(analysis::FormatStatusCaption(count, judgement.statusText))
              : kNoVideoTitle);

    // 8. The tick's state into the current minute of the history.
    constexpr auto kSkin = common::JudgeKind::Skin;
    if (const auto state = historyStateOf(video, judgement.state, kSkin);
        historyRecorder && state) {
        historyRecorder->tick(*state, warningAnew, kSkin);
    }
}

// The tick with the face judge, in the same order as the skin judge's.
void TForm1::faceTick() {
    // 1. The newest picture shown in the preview, copied into the face
    // judge's own picture for its change test.
    using FrameCopy = capture::CameraPreview::FrameCopy;
    const FrameCopy copy = CaptureWindow
                               ? CaptureWindow->copyNewFrame(
                                     viewOf(faceSample), kPreviewGeometry.topLeft(), faceSampleMark)
                               : FrameCopy::NoVideo;
    const bool video = copy != FrameCopy::NoVideo;
    face::FaceJudgement verdict;  // no face: never a warning
    if (!video) {
        showNoVideo();
    } else {
        // 2. The judge's own pictures go from the capture branch straight
        // to its worker, which detects on its thread a few times a second
        // and pushes each verdict (FaceJudge::judged()); a picture that changed
        // much asks for the next detection at once. 3. What it judged
        // last, with the face drawn in, under the preview.
        if (copy == FrameCopy::Copied) faceJudgeInUse->pictureShown(viewOf(faceSample));
        showFaceView(faceLatestView);
        // 4-5. Its verdict.
        verdict = faceVerdict;
    }

    // 6. Too close: raise the warning (as the skin judge's tick does);
    // not while a calibration is offered or under way, for which the
    // person sits as usual.
    const bool held = calibrationLead->isRunning() || !calibrationAsked.isNull();
    const bool warningAnew = warningStep.tick(Form2, verdict.tooClose() && !held);

    // 7. Ratio and judgement into the title, and how far a calibration is;
    // without video, that there is none.
    setWindowTitle(video ? QString::fromStdString(verdict.title) + calibrationLead->titleNote()
                         : kNoVideoTitle);

    // 8. The tick's state into the current minute of the history.
    constexpr auto kFace = common::JudgeKind::Face;
    if (const auto state = historyStateOf(video, verdict.state, kFace); historyRecorder && state) {
        historyRecorder->tick(*state, warningAnew, kFace);
    }
}

void TForm1::showFaceView(const QImage& view) {
    if (view.isNull() || view.cacheKey() == faceView.cacheKey()) return;
    faceView = view;
    update(QRect(kMaskPosition, kMaskSize));
}

common::JudgeKind TForm1::judge() const {
    return faceJudgeInUse ? common::JudgeKind::Face : common::JudgeKind::Skin;
}

void TForm1::setJudge(common::JudgeKind kind) {
    if (kind == judge()) return;
    if (kind == common::JudgeKind::Face) {
        // Looked for at once (a file's presence in the program's own
        // folders), so a missing module is told before anything starts.
        if (!face::FaceModule::isPresent(faceOptions.moduleDirs)) {
            emit judgeProblem(face::inEnglish(face::notInstalled()),
                              face::inKorean(face::notInstalled()));
            return;
        }
        // The one switched away from a little while ago, its model still
        // loaded, or a new one.
        faceJudgeInUse = faceJudgeKept.take();
        if (!faceJudgeInUse) {
            FaceJudgeOptions options = faceOptions;
            options.cameraName = readableCameraName(camera);
            faceJudgeInUse = std::make_unique<FaceJudge>(options, judgePictures);
        }
        FaceJudge* judge = faceJudgeInUse.get();
        connect(judge, &FaceJudge::judged, this,
                [this, judge](const face::FaceJudgement& verdict, const QImage& view) {
                    const bool cameTooClose = verdict.tooClose() && !faceVerdict.tooClose();
                    faceVerdict = verdict;
                    faceLatestView = view;
                    // Its first look has read whether this camera has a
                    // calibration (asked before any warning can come).
                    if (std::exchange(suggestCalibration, false) && !judge->isCalibrated() &&
                        !calibrationLead->isRunning()) {
                        emit calibrationSuggested();
                    }
                    // Coming too close is acted on at once: the tick comes
                    // now, and the next one a whole interval after it.
                    if (cameTooClose && Timer1->isActive()) {
                        Timer1->start();
                        runGuarded([this] { Timer1Timer(); });
                    }
                });
        // Queued: the face judge is let go in answer, never inside its own
        // signal.
        connect(
            judge, &FaceJudge::failed, this,
            [this](const QString& problem, const QString& shown) {
                setJudge(common::JudgeKind::Skin);
                emit judgeProblem(problem, shown);
            },
            Qt::QueuedConnection);
        connect(judge, &FaceJudge::calibratedChanged, this, &TForm1::faceCalibratedChanged);
        connect(judge, &FaceJudge::calibrationProgress, calibrationLead,
                &CalibrationLead::showProgress);
        connect(judge, &FaceJudge::calibrationFinished, this,
                [this](const face::CalibrationOutcome& outcome) {
                    calibrationLead->end();
                    emit calibrationFinished(outcome);
                });
        faceView = QImage();
        faceLatestView = QImage();
        // Until its first detection: getting ready, not "no face".
        faceVerdict = face::FaceJudgement::without(face::kPreparingText);
        calibrationLead->end();
    } else {
        calibrationLead->end();
        suggestCalibration = false;
        faceJudgeKept.keep(std::move(faceJudgeInUse));
    }
    if (CaptureWindow) {
        CaptureWindow->setJudgePictures(kind == common::JudgeKind::Face ? judgePictures : nullptr);
    }
    update(QRect(kMaskPosition, kMaskSize));
    emit judgeChanged(kind);
    // A face judge kept from before may be calibrated already.
    if (faceJudgeInUse && faceJudgeInUse->isCalibrated()) emit faceCalibratedChanged(true);
}

void TForm1::calibrate() {
    if (!faceJudgeInUse || faceJudgeInUse->isCalibrating()) return;
    // What to do and a countdown first; the judge gathers at its end. No
    // warning meanwhile.
    calibrationLead->start();
    warningStep.end(Form2);
}

void TForm1::holdWarningWhileAsking(QObject* question) {
    calibrationAsked = question;
    warningStep.end(Form2);
}

void TForm1::setWarningRule(const warning::WarningRule& rule) { warningStep.setRule(rule, Form2); }

void TForm1::setWarningStyle(warning::WarningStyle style) { warningStep.setStyle(style, Form2); }

void showTooCloseWarning(TForm2& warning) {
    // A warning already up is only brought to the front; its running
    // countdown is left alone.
    warning.show();
    warning.bringToFront();
    if (!warning.Timer1->isActive()) warning.Timer1->start();
    // Centred on the screen the warning covers, which need not be the
    // primary one.
    centreWarningMessage(*warning.Label1, *warning.Label2, warning.screen()->size());
}

void TForm1::showNoVideo() {
    // No judgement, so no warning; the mask of the last picture goes too.
    judgement = {};
    count = 0;
    blankMask();
}

void TForm1::blankMask() {
    if (!faceView.isNull()) {
        faceView.fill(Qt::black);
        update(QRect(kMaskPosition, kMaskSize));
    }
    if (maskImage.isNull() || maskBlank) return;
    maskImage.fill(Qt::black);
    maskBlank = true;
    update(QRect(kMaskPosition, maskImage.size()));
}

void TForm1::setSuspended(bool on, const QString& title) {
    suspended = on;
    if (CaptureWindow) CaptureWindow->setSuspended(on);
    if (!on) {
        // Sampling again once the camera, taken anew, delivers video.
        tickWhile(CaptureWindow && CaptureWindow->isStreaming());
        return;
    }
    Timer1->stop();
    // No warning while not watching: one on screen ends as its countdown
    // would. The mask of the last picture goes too.
    warningStep.end(Form2);
    blankMask();
    setWindowTitle(title);
}

void TForm1::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Nothing under the preview before the first tick.
    const QImage& under = faceJudgeInUse ? faceView : maskImage;
    if (under.isNull()) return;
    QPainter painter(this);
    painter.drawImage(kMaskPosition, under);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, even while the warning is up.
    event->accept();
    QCoreApplication::quit();
}
