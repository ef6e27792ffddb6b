#include "Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

#include "Unit2.h"
#include "analysis/distance.h"
#include "analysis/skin_mask.h"
#include "startup/application_title.h"
#include "startup/handler_guard.h"
#include "ui_Unit1.h"

TForm1* Form1 = nullptr;
QImage WorkBitmap;
QPointer<capture::CameraPreview> CaptureWindow;

namespace {

analysis::BgrImageView viewOf(QImage& image) {
    return {image.bits(), image.width(), image.height(), image.bytesPerLine()};
}

// The camera message. `detail`, when given, goes under "Show Details...".
void showNoCameraMessage(const QString& detail = QString()) {
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(),
                    QStringLiteral("USB Camera를 연결 해 주세요."), QMessageBox::Ok);
    if (!detail.isEmpty()) box.setDetailedText(detail);
    box.exec();
}

}  // namespace

TForm1::TForm1(CameraChoice camera, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()), camera(std::move(camera)) {
    ui->setupUi(this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { runGuarded([this] { Timer1Timer(); }); });

    // A new work image is white in every pixel, so the two rows and columns
    // the frame copy never reaches start out as non-skin.
    WorkBitmap = QImage(160, 120, QImage::Format_BGR888);
    WorkBitmap.fill(Qt::white);
}

TForm1::~TForm1() = default;

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first showing starts the camera; the window may be hidden to the
    // tray and shown again later, which starts nothing.
    if (!event->spontaneous() && !started) {
        runGuarded([this] { FormShow(); });
    }
}

void TForm1::FormShow() {
    if (started) return;
    started = true;
    CaptureWindow = new capture::CameraPreview(QStringLiteral("영상"), kPreviewGeometry, this);
    CaptureWindow->show();
    if (!camera.sourceDescription.isEmpty()) {
        CaptureWindow->setSourceDescription(camera.sourceDescription);
    }
    CaptureWindow->setSharedCamera(camera.shared);

    const bool connected = CaptureWindow && CaptureWindow->connectCamera(camera.cameraIndex);
    if (!connected) {
        if (CaptureWindow) {
            std::fprintf(stderr, "sitback: %s\n", qPrintable(CaptureWindow->lastError()));
        }
        // A --source of the user's own may say why it yields no video, and
        // PipeWire why it gives no camera; the V4L2 path keeps the plain
        // message.
        showNoCameraMessage(CaptureWindow && (!camera.sourceDescription.isEmpty() || camera.shared)
                                ? CaptureWindow->lastError()
                                : QString());
        // Nothing has been shown yet and nothing needs saving: end at once.
        std::fflush(stderr);
        _exit(0);
    }

    // Qt widgets always paint through a back buffer, so there is no
    // double-buffering switch to turn on here.
    if (CaptureWindow) {
        CaptureWindow->setPreviewEnabled(true);
        CaptureWindow->setPreviewRateMs(100);    // one frame every 100 ms
        CaptureWindow->setScalingEnabled(true);  // stretched to 162 x 122
        // New frames wait for the tick, which repaints them with the mask.
        CaptureWindow->setPresentOnRequest(true);
    }

    Timer1->start();
    emit cameraConnected();
}

void TForm1::Timer1Timer() {
    // 1. Sample the preview into the work image at (2, 2), clipped to it.
    // The preview shows the newest frame now, so what is sampled is what
    // the window shows, and both are repainted together.
    bool fresh = !sampled;
    if (CaptureWindow) {
        CaptureWindow->presentNewFrame();
        fresh = fresh || CaptureWindow->shownGeneration() != sampledGeneration;
    }
    if (fresh) {
        if (CaptureWindow) {
            sampledGeneration = CaptureWindow->shownGeneration();
            CaptureWindow->copyShownPixels(WorkBitmap.bits(), WorkBitmap.width(),
                                           WorkBitmap.height(), WorkBitmap.bytesPerLine(),
                                           kPreviewGeometry.x(), kPreviewGeometry.y());
        }
        sampled = true;

        // 2. The mask replaces the frame in place.
        analysis::BuildSkinMask(viewOf(WorkBitmap));

        // 3. Show it under the preview.
        maskImage = WorkBitmap.convertToFormat(QImage::Format_RGB32);
        update(QRect(kMaskPosition, WorkBitmap.size()));

        // 4-5. Count and judge.
        count = analysis::CountSkinPixels(viewOf(WorkBitmap));
        judgement = analysis::JudgeDistance(count);
    }

    // 6. Too close: raise the warning.
    if (judgement.state == analysis::DistanceState::TooClose && Form2) showTooCloseWarning(*Form2);

    // 7. Count and judgement into the title.
    setWindowTitle(
        QString::fromStdString(analysis::FormatStatusCaption(count, judgement.statusText)));
}

void showTooCloseWarning(TForm2& warning) {
    // A warning already up is only brought to the front; its running
    // countdown is left alone.
    warning.show();
    bringWarningToFront(warning);
    if (!warning.Timer1->isActive()) warning.Timer1->start();
    // Centred on the screen the warning covers, which need not be the
    // primary one.
    centreWarningMessage(*warning.Label1, *warning.Label2, warning.screen()->size());
}

void TForm1::setSuspended(bool suspended, const QString& title) {
    if (!started) return;
    if (CaptureWindow) CaptureWindow->setSuspended(suspended);
    if (!suspended) {
        Timer1->start();
        return;
    }
    Timer1->stop();
    // No warning while not watching: one on screen ends as its countdown
    // would. The mask of the last picture goes too.
    if (Form2) Form2->Dismiss();
    if (!maskImage.isNull()) {
        maskImage.fill(Qt::black);
        update(QRect(kMaskPosition, maskImage.size()));
    }
    setWindowTitle(title);
}

void TForm1::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (maskImage.isNull()) return;  // nothing under the preview before the first tick
    QPainter painter(this);
    painter.drawImage(kMaskPosition, maskImage);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program, even while the warning is up.
    event->accept();
    QCoreApplication::quit();
}
