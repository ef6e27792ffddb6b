#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window, TForm1: the live preview, the mask and the sampling tick.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "capture/camera_choice.h"
#include "capture/camera_preview.h"
#include "capture/camera_session.h"
#include "judges/judge_in_use.h"
#include "windows/start_state.h"
#include "windows/warning_control.h"

class CalibrationLead;
class QTimer;
class TForm2;
namespace history {
class HistoryRecorder;
}

namespace Ui {
class TForm1;
}

// The title bar while no video arrives (the camera or its PipeWire node is
// gone, a clip has ended, the source stalled, reconnects are tried), and
// while the first picture of a slow source of the user's own is awaited.
inline const QString kNoVideoTitle = QStringLiteral("카메라 없음");
inline const QString kWaitingTitle = QStringLiteral("영상 기다리는 중");

// The main window: the live preview at its top left, the judge's picture
// under it (the skin mask, or the face judge's view with the face drawn in)
// and its verdict in the title, sampled ten times a second. Which judge
// that is, and its calibration, belong to the judge in use
// (judges/judge_in_use.h); the window shows what it gives.
//
// Start-up is asynchronous and never runs an event loop of its own: the
// first showOnceConnected() (or FormShow(), for a start in the tray)
// creates the preview and starts connecting the camera, and returns at
// once. Every outcome comes through the application's event loop, so
// nothing can happen between the construction of the windows and
// QApplication::exec() that a connection made in that time would miss:
// - connected: sampling starts, the window appears if it was asked to show,
//   and cameraConnected() is emitted;
// - no camera: the camera message is shown, and once it is answered the
//   process ends at once with exit code 0. The window has never been on
//   screen then: until the camera is connected, showOnceConnected() only
//   notes that it is wanted. (A --source whose first picture takes longer
//   than the connect timeout is the one exception: the window then appears
//   at once, titled kWaitingTitle, and the message, if the source fails,
//   comes over it.)
// How far the start is, is startState() (start_state.h).
class TForm1 : public QWidget {
    Q_OBJECT

public:
    TForm1(judges::JudgeInUse& judges, capture::CameraChoice camera = {},
           QWidget* parent = nullptr);
    ~TForm1() override;

    // The sampling tick, every 100 ms once the camera is connected, while
    // video arrives and watching is on.
    QTimer* Timer1 = nullptr;

    // Creates the preview and starts connecting (once; later calls do
    // nothing). Returns at once.
    void FormShow();
    void Timer1Timer();

    // Watching off (the camera released, no sampling, no warning, `title`
    // in the title bar) or on again (the camera taken again as at the
    // start). For a pause and for a locked screen; also before the camera
    // has connected, which then waits until watching is on again.
    void setSuspended(bool suspended, const QString& title = QString());

    // The camera session the preview shows and the tick samples: its
    // signals say when video comes and goes.
    capture::CameraSession& cameraSession() { return session; }
    // A calibration's lead-in and progress as the window shows them.
    const CalibrationLead& calibrationShown() const { return *calibrationLead; }

    // When the tick raises the warning and when it ends it (the delay,
    // the ending chosen); applied from the next tick on.
    void setWarningRule(const warning::WarningRule& rule);
    // How the warning is shown (the full-screen window by default).
    void setWarningStyle(warning::WarningStyle style);
    WarningControl& warningControl() { return warningStep; }

    // Where each tick tells its state, for the history; null: nowhere.
    void setHistory(history::HistoryRecorder* recorder) { historyRecorder = recorder; }

    // On screen now when the camera is connected; else starts connecting
    // and puts the window on screen once it is (see above).
    void showOnceConnected();
    // Shown, the window is fitted into its screen first.
    void setVisible(bool visible) override;

    // How far the start is; the desktop parts move it before the camera is
    // taken and read it after.
    StartState& startState() { return start; }
    const StartState& startState() const { return start; }

signals:
    // The camera has connected: sampling runs from now on. Once.
    void cameraConnected();
    // The --source description does not parse (found by the first connect,
    // off the UI thread): why. No camera message is shown for it; it is a
    // usage error of the command line.
    void sourceRejected(const QString& problem);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fitIntoScreen();
    void cameraConnectFinished(bool connected);
    void waitForSlowSource();
    // Runs the tick while video arrives; without it, ticks once more and
    // stops.
    void tickWhile(bool video);
    void showUnderPreview(bool changed);

    std::unique_ptr<Ui::TForm1> ui;
    judges::JudgeInUse& judges;
    capture::CameraChoice camera;
    // Connects `camera` from FormShow() on; CaptureWindow is its view.
    capture::CameraSession session;
    StartState start;

    CalibrationLead* calibrationLead = nullptr;
    history::HistoryRecorder* historyRecorder = nullptr;
    WarningControl warningStep;
};

extern TForm1* Form1;

// The tick's warning step for a too-close judgement: show the warning (or
// bring it to the front), start its countdown unless it runs, and centre its
// message on the screen it covers.
void showTooCloseWarning(TForm2& warning);

// The 160 x 120 BGR work image: each tick's sampled frame, then its mask.
extern QImage WorkBitmap;

// The preview window inside Form1, the view of its camera session; null until
// Form1 is first shown, and again once it is destroyed with Form1.
extern QPointer<capture::CameraPreview> CaptureWindow;

// Where the preview sits in Form1 and where the judge's picture (the mask,
// or the face judge's view, face::kViewWidth wide) is drawn under it.
inline constexpr QRect kPreviewGeometry{2, 2, 162, 122};
inline constexpr QPoint kMaskPosition{2, 140};
inline constexpr QSize kMaskSize{160, 120};
