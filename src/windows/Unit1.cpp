// The main window: the camera connected, the tick, the judge's picture shown.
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
#include "capture/failure_words.h"
#include "common/screen_fit.h"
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

// The camera message (or, for a --source whose file is missing, that
// file's). `detail`, when given, goes under "Show Details...". Shown
// without an event loop of its own; once it is answered (OK, Esc, or
// closed) the process ends at once with exit code 0: nothing has been
// shown yet that needs closing and nothing needs saving.
void showNoCameraMessage(const QString& text, const QString& detail) {
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, startup::applicationTitle(), text, QMessageBox::Ok);
    if (!detail.isEmpty()) box->setDetailedText(detail);
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, [] {
        std::fflush(stderr);
        _exit(0);
    });
    box->show();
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

TForm1::TForm1(judges::JudgeInUse& judgeInUse, capture::CameraChoice camera, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::TForm1>()),
      judges(judgeInUse),
      camera(std::move(camera)) {
    ui->setupUi(this);

    calibrationLead = new CalibrationLead(*this, judges.calibration());

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this,
            [this] { startup::runGuarded([this] { Timer1Timer(); }); });

    // A new work image is white in every pixel, so the two rows and columns
    // the frame copy never reaches start out as non-skin.
    WorkBitmap = QImage(160, 120, QImage::Format_BGR888);
    WorkBitmap.fill(Qt::white);

    connect(&judges, &judges::JudgeInUse::judgeChanged, this,
            [this] { update(QRect(kMaskPosition, kMaskSize)); });
    connect(&judges, &judges::JudgeInUse::warningHeld, this, [this] { warningStep.end(Form2); });
    // Coming too close is acted on at once: the tick comes now, and the
    // next one a whole interval after it.
    connect(&judges, &judges::JudgeInUse::cameTooClose, this, [this] {
        if (!Timer1->isActive()) return;
        Timer1->start();
        startup::runGuarded([this] { Timer1Timer(); });
    });
}

TForm1::~TForm1() = default;

void TForm1::showOnceConnected() {
    if (start.mayShow()) {
        show();
        return;
    }
    // On screen only once the camera answers: the camera message must
    // never follow a window the person has already seen.
    if (start.wish == WindowWish::None) start.wish = WindowWish::Shown;
    if (!start.started()) startup::runGuarded([this] { FormShow(); });
}

void TForm1::setVisible(bool visible) {
    if (visible && !isVisible()) fitIntoScreen();
    if (!visible && start.wish == WindowWish::Shown) start.wish = WindowWish::None;
    QWidget::setVisible(visible);
}

void TForm1::fitIntoScreen() {
    // The design's size and place where they fit the screen it opens on;
    // moved in, and cut to the room there is, where they do not (a small
    // screen, or a large scale factor).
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

void TForm1::FormShow() {
    if (start.started()) return;
    start.stage = StartStage::Connecting;
    CaptureWindow =
        new capture::CameraPreview(session, QStringLiteral("영상"), kPreviewGeometry, this);
    CaptureWindow->show();
    session.setSourceDescription(camera.sourceDescription);
    session.setSharedCamera(camera.shared);
    // A source of the user's own (a network camera, say) may take as long
    // as it needs for its first picture, while the window says it waits; a
    // camera that does not answer within the connect timeout is missing.
    session.setWaitForSlowSource(!camera.sourceDescription.isEmpty());
    // The face judge's pictures come from the first pipeline on.
    judges.setCamera(&session, capture::readableCameraName(camera));
    connect(&session, &capture::CameraSession::connectFinished, this,
            [this](bool ok) { startup::runGuarded([this, ok] { cameraConnectFinished(ok); }); });
    connect(&session, &capture::CameraSession::waitingForSlowSource, this,
            [this] { waitForSlowSource(); });
    connect(&session, &capture::CameraSession::streamingChanged, this, [this](bool streaming) {
        startup::runGuarded([this, streaming] { tickWhile(streaming); });
    });
    session.startConnecting(camera.cameraIndex);
    if (start.suspended) session.setSuspended(true);
}

void TForm1::cameraConnectFinished(bool ok) {
    if (!ok) {
        start.stage = StartStage::CameraMessage;
        if (const QString problem = camera.sourceDescription.parseProblem(); !problem.isEmpty()) {
            emit sourceRejected(problem);
            return;
        }
        const capture::Failure reason =
            session.lastFailure().value_or(capture::Failure{capture::FailureKind::SourceFailed});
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
    start.stage = StartStage::Watching;
    // Qt widgets always paint through a back buffer, so there is no
    // double-buffering switch to turn on here.
    session.setRunning(true);
    session.setFrameIntervalMs(100);  // one frame every 100 ms
    if (CaptureWindow) {
        CaptureWindow->setScalingEnabled(true);  // stretched to 162 x 122
        // New frames wait for the tick, which repaints them with the mask.
        CaptureWindow->setPresentOnRequest(true);
    }
    if (!start.suspended) tickWhile(session.isStreaming());
    if (start.wish != WindowWish::None) show();
    // A wish for the front is the desktop's to grant (it raises the window).
    if (start.wish == WindowWish::Shown) start.wish = WindowWish::None;
    emit cameraConnected();
}

void TForm1::tickWhile(bool video) {
    if (!start.connected() || start.suspended) return;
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
    if (start.stage != StartStage::Connecting) return;
    setWindowTitle(kWaitingTitle);
    if (start.wish != WindowWish::None) {
        start.stage = StartStage::WaitingOnScreen;
        show();
    }
}

void TForm1::Timer1Timer() {
    // 1. The newest picture into the judge's own (the skin judge's: the
    // work image at (2, 2), clipped to it): one call, which also repaints
    // the preview with it. Only while video arrives: without it there is
    // no picture to judge, and a black one must never raise the warning.
    using FrameCopy = capture::CameraPreview::FrameCopy;
    judges::Judge& judge = judges.inUse();
    const FrameCopy copy =
        CaptureWindow ? CaptureWindow->copyNewFrame(judge.framePicture(),
                                                    kPreviewGeometry.topLeft(), judge.frameMark())
                      : FrameCopy::NoVideo;
    const bool video = copy != FrameCopy::NoVideo;

    // 2-5. The judge's verdict: for the skin judge, the mask made in place,
    // counted and judged; for the face judge, what its worker pushed last.
    const judges::Verdict verdict =
        video ? judges.verdict(copy == FrameCopy::Copied) : judges::Verdict{};

    // 3. Its picture under the preview; without video, black.
    showUnderPreview(video ? verdict.pictureChanged : judges.showNoVideo());

    // 6. Too close: raise the warning (after the delay chosen, if any), or
    // end one that ends when the person is back.
    const bool warningAnew = warningStep.tick(Form2, verdict.tooClose);

    // 7. The verdict into the title; without video, that there is none.
    setWindowTitle(video ? verdict.title : kNoVideoTitle);

    // 8. The tick's state into the current minute of the history.
    const common::JudgeKind used = judges.judge();
    if (const auto state = historyStateOf(video, verdict.state, used); historyRecorder && state) {
        historyRecorder->tick(*state, warningAnew, used);
    }
}

void TForm1::showUnderPreview(bool changed) {
    if (changed) update(QRect(kMaskPosition, kMaskSize));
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

void TForm1::setSuspended(bool on, const QString& title) {
    start.suspended = on;
    if (start.started()) session.setSuspended(on);
    if (!on) {
        // Sampling again once the camera, taken anew, delivers video.
        tickWhile(session.isStreaming());
        return;
    }
    Timer1->stop();
    // No warning while not watching: one on screen ends as its countdown
    // would. The mask of the last picture goes too.
    warningStep.end(Form2);
    showUnderPreview(judges.blank());
    setWindowTitle(title);
}

void TForm1::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Nothing under the preview before the judge's first picture.
    const QImage& under = judges.picture();
    if (under.isNull()) return;
    QPainter painter(this);
    painter.drawImage(kMaskPosition, under);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, even while the warning is up.
    event->accept();
    QCoreApplication::quit();
}
