// The preview widget: the shown frame, and the one call a tick makes.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/camera_preview.h"

#include "capture/camera_session.h"
#include "capture/sample_picture.h"
#include "capture/shown_frame.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <optional>

namespace capture {

struct CameraPreview::Private {
    Private(CameraPreview* owner, QSize size) : q(owner), shown(size) {}

    CameraPreview* const q;
    CameraSession connection;
    bool previewEnabled = true;
    bool scaling = true;
    bool presentOnRequest = false;

    // What the window shows, and how often that changed.
    ShownFrame shown;
    SamplePicture picture;
    quint64 generation = 0;

    OutputShape outputShape() const { return OutputShape{scaling, q->width(), q->height()}; }

    // Shows the newest frame, if there is one.
    void presentFrame() {
        const gst::SamplePtr sample = connection.takeFrame();
        if (sample && picture.present(sample.get(), shown)) {
            changed();
        }
    }

    void showBlack() {
        if (shown.showBlack()) {
            changed();
        }
    }

    void changed() {
        ++generation;
        q->update();
        emit q->shownImageChanged();
    }
};

CameraPreview::CameraPreview(const QString& title, const QRect& geometry, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>(this, geometry.size())) {
    setWindowTitle(title);
    setAccessibleName(title);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(geometry);
    d->connection.setOutputShape(d->outputShape());
    CameraSession* connection = &d->connection;
    connect(connection, &CameraSession::frameArrived, this, [this] { d->presentFrame(); });
    connect(connection, &CameraSession::lost, this, [this] { d->showBlack(); });
    connect(connection, &CameraSession::streamingChanged, this, &CameraPreview::streamingChanged);
    connect(connection, &CameraSession::connectFinished, this, &CameraPreview::connectFinished);
    connect(connection, &CameraSession::waitingForSlowSource, this,
            &CameraPreview::waitingForSlowSource);
}

CameraPreview::~CameraPreview() = default;

void CameraPreview::setSourceDescription(const SourceDescription& description) {
    d->connection.setSourceDescription(description);
}

void CameraPreview::setSharedCamera(bool on) { d->connection.setSharedCamera(on); }

bool CameraPreview::usesSharedCamera() const { return d->connection.usesSharedCamera(); }

void CameraPreview::startConnecting(int index) { d->connection.startConnecting(index); }

void CameraPreview::setPreviewEnabled(bool on) {
    d->previewEnabled = on;
    d->connection.setRunning(on);
}

void CameraPreview::setPreviewRateMs(int milliseconds) {
    d->connection.setFrameIntervalMs(milliseconds);
}

void CameraPreview::setScalingEnabled(bool on) {
    if (d->scaling == on) {
        return;
    }
    d->scaling = on;
    d->shown.setScaling(on);
    d->connection.setOutputShape(d->outputShape());
}

void CameraPreview::setPresentOnRequest(bool on) {
    d->presentOnRequest = on;
    d->connection.setFrameNotes(!on);
}

CameraPreview::FrameCopy CameraPreview::copyNewFrame(analysis::BgrImageView image, QPoint at,
                                                     FrameMark& mark) {
    if (!d->connection.isStreaming()) {
        return FrameCopy::NoVideo;
    }
    if (d->presentOnRequest && d->previewEnabled) {
        d->presentFrame();
    }
    if (mark.generation == d->generation) {
        return FrameCopy::Unchanged;
    }
    mark.generation = d->generation;
    d->shown.copyTo(image.data, image.width, image.height, image.bytesPerRow, at.x(), at.y());
    return FrameCopy::Copied;
}

const QImage& CameraPreview::shownImage() const { return d->shown.image(); }

void CameraPreview::setJudgePictures(std::shared_ptr<common::LatestPicture> pictures) {
    d->connection.setJudgePictures(std::move(pictures));
}

QImage CameraPreview::judgePicture() const { return d->connection.judgePicture(); }

QString CameraPreview::sourceIdentity() const { return d->connection.sourceIdentity(); }

std::optional<Failure> CameraPreview::lastFailure() const { return d->connection.lastFailure(); }

QString CameraPreview::lastError() const { return d->connection.lastError(); }

bool CameraPreview::isStreaming() const { return d->connection.isStreaming(); }

void CameraPreview::setSuspended(bool on) { d->connection.setSuspended(on); }

bool CameraPreview::isSuspended() const { return d->connection.isSuspended(); }

void CameraPreview::setReconnectIntervalMs(int milliseconds) {
    d->connection.setReconnectIntervalMs(milliseconds);
}

void CameraPreview::setNoFrameTimeoutMs(int milliseconds) {
    d->connection.setNoFrameTimeoutMs(milliseconds);
}

void CameraPreview::setConnectTimeoutMs(int milliseconds) {
    d->connection.setConnectTimeoutMs(milliseconds);
}

void CameraPreview::setWaitForSlowSource(bool on) { d->connection.setWaitForSlowSource(on); }

void CameraPreview::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), d->shown.image(), event->rect());
}

void CameraPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!d->shown.resize(event->size())) {
        return;
    }
    if (d->scaling) {
        d->connection.setOutputShape(d->outputShape());
    }
    d->changed();
}

}  // namespace capture
