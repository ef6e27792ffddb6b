#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "analysis/distance.h"
#include "capture/camera_preview.h"

class QTimer;
class TForm2;

namespace Ui {
class TForm1;
}

// Which video source the main window connects: camera `cameraIndex` (of
// PipeWire's cameras when `shared`, else of V4L2's), or the GStreamer launch
// description when one is given.
struct CameraChoice {
    int cameraIndex = 0;
    QString sourceDescription;
    bool shared = false;
};

// The main window: the live preview at its top left, the skin mask under it,
// count and judgement in its title, sampled ten times a second.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(CameraChoice camera = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // The sampling tick, every 100 ms once the camera is connected.
    QTimer* Timer1 = nullptr;

    void FormShow();
    void Timer1Timer();

    // Watching off (the camera released, no sampling, no warning, `title`
    // in the title bar) or on again (the camera taken again as at the
    // start). For a pause and for a locked screen.
    void setSuspended(bool suspended, const QString& title = QString());

signals:
    // FormShow's camera is connected and the sampling tick runs.
    void cameraConnected();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TForm1> ui;
    CameraChoice camera;
    bool started = false;  // FormShow has run: the preview exists

    // What the last tick that saw a new picture made of it; ticks without a
    // new picture reuse it instead of sampling the same picture again.
    bool sampled = false;
    quint64 sampledGeneration = 0;
    int count = 0;
    analysis::DistanceJudgement judgement;
    QImage maskImage;  // the mask as painted: 32-bit, like the screen
};

extern TForm1* Form1;

// The tick's warning step for a too-close judgement: show the warning (or
// bring it to the front), start its countdown unless it runs, and centre its
// message on the screen it covers.
void showTooCloseWarning(TForm2& warning);

// The 160 x 120 BGR work image: each tick's sampled frame, then its mask.
extern QImage WorkBitmap;

// The preview window inside Form1; null until Form1 is first shown, and again
// once it is destroyed with Form1.
extern QPointer<capture::CameraPreview> CaptureWindow;

// Where the preview sits in Form1 and where the mask is drawn under it.
inline constexpr QRect kPreviewGeometry{2, 2, 162, 122};
inline constexpr QPoint kMaskPosition{2, 140};
