// The preview widget: a camera session's frames shown, and the one call a tick makes.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/camera_preview.h"

#include "capture/camera_session.h"
#include "capture/sample_picture.h"
#include "capture/shown_frame.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <optional>

namespace capture {

// Takes frames from a camera session, draws them into a window-sized picture and lets a caller
// copy that picture when it has changed. A frame is presented either on the session's signal or
// inside copyNewFrame(), and both ways end in changed(), which raises a counter. A caller's mark
// holds the counter value of its last copy, so comparing the two tells whether its image is
// behind. The session is held weakly and may go first, so its uses are guarded by a null check.
struct CameraPreview::Private {
    Private(CameraPreview* owner, QSize size) : q(owner), shown(size) {}

    CameraPreview* const q;
    QPointer<CameraSession> session;
    bool scaling = true;
    bool presentOnRequest = false;

    // What the window shows, and how often that changed.
    ShownFrame shown;
    SamplePicture picture;
    quint64 generation = 0;

    OutputShape outputShape() const { return OutputShape{scaling, q->width(), q->height()}; }

    // Shows the newest frame, if there is one.
    void presentFrame() {
        if (!session) return;
        const gst::SamplePtr sample = session->takeFrame();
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
        // Raised before the signal, so that a slot calling copyNewFrame() straight away already
        // finds the new picture.
        ++generation;
        q->update();
        emit q->shownImageChanged();
    }

    void watch(CameraSession& watched) {
        session = &watched;
        watched.setOutputShape(outputShape());
        connect(&watched, &CameraSession::frameArrived, q, [this] { presentFrame(); });
        connect(&watched, &CameraSession::lost, q, [this] { showBlack(); });
    }
};

CameraPreview::CameraPreview(CameraSession& session, const QString& title, const QRect& geometry,
                             QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>(this, geometry.size())) {
    setWindowTitle(title);
    setAccessibleName(title);
    // Qt no longer clears the background, so paintEvent() has to cover every pixel it is asked
    // for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(geometry);
    // Comes after setGeometry(), because watch() sends the session a shape read from the widget's
    // current size.
    d->watch(session);
}

CameraPreview::~CameraPreview() = default;

void CameraPreview::setScalingEnabled(bool on) {
    if (d->scaling == on) {
        return;
    }
    d->scaling = on;
    d->shown.setScaling(on);
    if (d->session) d->session->setOutputShape(d->outputShape());
}

void CameraPreview::setPresentOnRequest(bool on) {
    d->presentOnRequest = on;
    if (d->session) d->session->setFrameNotes(!on);
}

CameraPreview::FrameCopy CameraPreview::copyNewFrame(analysis::BgrImageView image, QPoint at,
                                                     FrameMark& mark) {
    if (!d->session || !d->session->isStreaming()) {
        return FrameCopy::NoVideo;
    }
    // While the session is paused no frame is taken, but a picture changed by a resize can still
    // be copied below.
    if (d->presentOnRequest && d->session->isRunning()) {
        d->presentFrame();
    }
    // A new mark is empty and equals no number, not even the starting 0, so its first call copies
    // whatever is shown.
    if (mark.generation == d->generation) {
        return FrameCopy::Unchanged;
    }
    mark.generation = d->generation;
    d->shown.copyTo(image.data, image.width, image.height, image.bytesPerRow, at.x(), at.y());
    return FrameCopy::Copied;
}

const QImage& CameraPreview::shownImage() const { return d->shown.image(); }

void CameraPreview::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The picture has the window's own coordinates, so one rectangle serves as both target and
    // source and nothing is scaled here.
    painter.drawImage(event->rect(), d->shown.image(), event->rect());
}

void CameraPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!d->shown.resize(event->size())) {
        return;
    }
    // With scaling off a new size isn't sent; setScalingEnabled() sends the current one when
    // scaling comes back on.
    if (d->scaling && d->session) {
        d->session->setOutputShape(d->outputShape());
    }
    d->changed();
}

}  // namespace capture
