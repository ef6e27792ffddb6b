#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The preview window: a child window that shows one video source (a
// camera, or any GStreamer launch description that produces video) and
// lets its owner copy what it shows.

#include "analysis/bgr_image_view.h"
#include "capture/failure.h"
#include "capture/source_description.h"
#include "common/latest_picture.h"

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace capture {

// All methods are for the UI thread, and none of them waits on the source:
// cameras are asked and pipelines start and stop on other threads (see
// preview_connection.h).
//
// Once a source has delivered video, losing it (an error, the end of the
// stream, or no frame for the stall time) turns the window black and a new
// connection is tried every reconnect interval until frames come again (a
// PipeWire camera is looked for again by its node name each time). A
// source that delivers exactly one picture and ends (a still picture) keeps
// showing it.
class CameraPreview : public QWidget {
    Q_OBJECT

public:
    CameraPreview(const QString& title, const QRect& geometry, QWidget* parent);
    ~CameraPreview() override;

    // Use this GStreamer launch description instead of a camera, for this
    // and later connects (and for reconnecting). Empty goes back to cameras.
    void setSourceDescription(const SourceDescription& description);

    // On: cameras are taken through PipeWire, which lets other programs
    // (video calls) use the same camera at the same time; camera numbers
    // then count PipeWire's cameras. Off (the default): V4L2, which holds
    // the camera alone. For this and later connects; a source description
    // takes precedence over both.
    void setSharedCamera(bool on);
    // True when the camera is taken through PipeWire: setSharedCamera(true)
    // and no source description.
    bool usesSharedCamera() const;

    // Connects camera `index` (or the source description, when one is set)
    // and reports the outcome with connectFinished(), always from the event
    // loop: true once the source delivers video, false when it cannot,
    // within the connect timeout at most (see setWaitForSlowSource()).
    // lastError() then says why in one line.
    void startConnecting(int index);

    // On (the default): frames are shown as they come. Off: the source is
    // paused and the window keeps its last picture.
    void setPreviewEnabled(bool on);
    // At most one new frame every `milliseconds` (default 100) is processed
    // and shown; surplus frames are dropped before any decoding or scaling
    // work where the stream allows it.
    void setPreviewRateMs(int milliseconds);
    // On (the default): frames are stretched to the window's size. Off:
    // shown at their own size from the top-left corner, the rest black.
    void setScalingEnabled(bool on);

    // Off (the default): each new frame is shown when it arrives. On: a new
    // frame waits until copyNewFrame(), so an owner that samples the window
    // on a timer repaints it together with its own drawing.
    void setPresentOnRequest(bool on);

    // What copyNewFrame() found.
    enum class FrameCopy {
        NoVideo,    // no video arrives (isStreaming() is false): nothing copied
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

    // Given: a second output for the face judge, a few pictures a second of
    // at most 640 x 480 (judge_branch.h), put straight from the streaming
    // thread into `pictures`, where the face worker waits for them; switched
    // while video arrives without opening the source again. Null (the
    // default): the branch drops every picture before any work.
    void setJudgePictures(std::shared_ptr<common::LatestPicture> pictures);
    // The newest of those pictures (RGB888) while video arrives; null when
    // there is none. A look for tests: the face judge takes them from the
    // mailbox.
    QImage judgePicture() const;
    // Which camera or source is watched, for keeping calibrations by
    // (source_identity.h); empty until a camera has been found.
    QString sourceIdentity() const;

    // The last failure: why a connect failed, or why a running source was
    // lost; and its English words. Cleared when video comes.
    std::optional<Failure> lastFailure() const;
    QString lastError() const;

    // True while video arrives (or a still picture is shown): after a
    // successful connect, until the source fails, ends or stalls; again
    // once it has been reconnected.
    bool isStreaming() const;

    // On: the source is released (its pipeline stopped, a camera free and
    // its light off) and the window turns black; nothing is retried. Off
    // again: connects as at the start, and keeps retrying until it can. A
    // connect whose outcome was still owed is made again on resuming, and
    // reports then.
    void setSuspended(bool on);
    bool isSuspended() const;

    // Defaults: 3000 ms between reconnect tries, 5000 ms for a connect (a
    // retry included) to deliver its first frame, and 2000 ms without a
    // frame (on top of the source's own frame interval) counts as a stall
    // once frames flow.
    void setReconnectIntervalMs(int milliseconds);
    void setNoFrameTimeoutMs(int milliseconds);
    void setConnectTimeoutMs(int milliseconds);

    // On: a source description's first frame may take as long as the
    // source needs (a network camera that is slow to connect): the connect
    // timeout only brings waitingForSlowSource(). Cameras keep the timeout.
    // Off (the default): the connect timeout ends every connect.
    void setWaitForSlowSource(bool on);

signals:
    // A new frame (or black, after the source failed) is now shown.
    void shownImageChanged();
    // isStreaming() changed.
    void streamingChanged(bool streaming);
    // The outcome of startConnecting().
    void connectFinished(bool connected);
    // The connect timeout has passed without a first frame, and the
    // preview waits on (setWaitForSlowSource()).
    void waitingForSlowSource();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace capture
