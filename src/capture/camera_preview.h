#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The preview window: a view of a camera session (camera_session.h). It
// shows the session's frames, scaled to its own size, and lets its owner
// copy what it shows (the tick samples it). The session connects, retries
// and runs the pipelines; the preview only sets the shape frames come in
// and when it takes them.

#include "analysis/bgr_image_view.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace capture {

class CameraSession;

// For the UI thread. A lost source turns the window black; a still picture
// stays shown.
class CameraPreview : public QWidget {
    Q_OBJECT

public:
    // Shows `session`, whether or not it outlives the window: once the
    // session is gone the window keeps what it showed last.
    CameraPreview(CameraSession& session, const QString& title, const QRect& geometry,
                  QWidget* parent);
    ~CameraPreview() override;

    // On (the default): frames are stretched to the window's size. Off:
    // shown at their own size from the top-left corner, the rest black.
    void setScalingEnabled(bool on);

    // Off (the default): each new frame is shown when it arrives. On: a new
    // frame waits until copyNewFrame(), so an owner that samples the window
    // on a timer repaints it together with its own drawing.
    void setPresentOnRequest(bool on);

    // What copyNewFrame() found.
    enum class FrameCopy {
        NoVideo,    // no video arrives (the session is not streaming): nothing copied
        Unchanged,  // the picture shown is the one `mark` says was copied last: nothing copied
        Copied,     // a new picture, copied
    };

    // Which of the window's pictures a caller's image holds, so that each
    // image knows for itself whether it is behind: an owner with two
    // images (one a judge) never copies into one for the other's sake. A
    // new mark holds none.
    class FrameMark {
        friend class CameraPreview;
        std::optional<quint64> generation;
    };

    // The one call per frame of an owner that samples the window. While
    // video arrives: shows the newest frame that has arrived (when frames
    // wait to be asked for); then, if what the window shows has changed
    // since `mark` was last copied (a new frame, a resize), or it never
    // was, copies it into `image` with the window's (0, 0) at `at`, clipped
    // to the image. `image` is left as it was unless Copied is returned.
    FrameCopy copyNewFrame(analysis::BgrImageView image, QPoint at, FrameMark& mark);

    // What the window shows, window-sized, 32-bit RGB.
    const QImage& shownImage() const;

signals:
    // A new frame (or black, after the source failed) is now shown.
    void shownImageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace capture
