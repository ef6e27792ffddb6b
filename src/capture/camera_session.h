#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The camera session: the public object of capture. It connects a camera
// or the user's source, runs its pipelines, tells when the source is lost
// (an error, the end of the stream, no frame for the stall time), retries,
// and lets go of it on request. What it delivers goes to whoever wants it:
// frames to a view (CameraPreview shows them), the face judge's pictures
// to their mailbox; a session with no view (--calibrate) needs no widget.
// For the UI thread; nothing here waits: cameras are asked, descriptions
// parsed and pipelines started and stopped on other threads.

#include "capture/failure.h"
#include "capture/gst_handles.h"
#include "capture/preview_pipeline.h"
#include "capture/source_description.h"
#include "common/latest_picture.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace capture {

// Once a source has delivered video, losing it turns the session's
// streaming off and a new connection is tried every reconnect interval
// until frames come again (a PipeWire camera is looked for again by its
// node name each time). A source that delivers exactly one picture and
// ends (a still picture) keeps it: streaming stays on.
class CameraSession : public QObject {
    Q_OBJECT

public:
    explicit CameraSession(QObject* parent = nullptr);
    ~CameraSession() override;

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
    // What the frames are scaled to (the view showing them sets it); the
    // default is the main window's preview, 162 x 122, stretched.
    void setOutputShape(const OutputShape& shape);
    // At most one new frame every `milliseconds` (default 100) is
    // delivered; surplus frames are dropped before any decoding or scaling
    // work where the stream allows it.
    void setFrameIntervalMs(int milliseconds);
    // Defaults: 3000 ms between reconnect tries, 2000 ms without a frame
    // (on top of the source's own frame interval) counts as a stall once
    // frames flow, and 5000 ms for a connect (a retry included) to deliver
    // its first frame.
    void setReconnectIntervalMs(int milliseconds);
    void setNoFrameTimeoutMs(int milliseconds);
    void setConnectTimeoutMs(int milliseconds);
    // On: a source description's first frame may take as long as the
    // source needs (a network camera that is slow to connect): the connect
    // timeout only brings waitingForSlowSource(). Cameras keep the timeout.
    // Off (the default): the connect timeout ends every connect.
    void setWaitForSlowSource(bool on);

    // On (the default): frameArrived() for every new frame. Off: only for
    // the first frame of a connection and a still picture's last one; the
    // owner takes the others with takeFrame() on its own schedule.
    void setFrameNotes(bool on);

    // On (the default): frames flow. Off: the source is paused (and so is
    // the stall rule); nothing new is delivered.
    void setRunning(bool on);
    bool isRunning() const;

    // Given: the face judge's branch of every pipeline (judge_branch.h), a
    // few pictures a second of at most 640 x 480, put straight from the
    // streaming thread into `pictures`, stamped with sourceIdentity(),
    // where the face worker waits for them. Null (the default): it drops
    // them all as they come, before any work. Changed while a source runs,
    // the pipeline runs on and the camera stays open; only a still picture
    // is played again, its frame kept meanwhile.
    void setJudgePictures(std::shared_ptr<common::LatestPicture> pictures);
    // The newest judge picture while video arrives (a still picture's,
    // after its pipeline has ended); null otherwise. A look for tests: the
    // face judge takes them from the mailbox.
    QImage judgePicture() const;
    // Which camera or source is watched, for keeping calibrations by
    // (source_identity.h); empty until a camera has been found.
    QString sourceIdentity() const;

    // Connects camera `index` (of PipeWire's cameras when shared, else of
    // V4L2's: camera_list.h), or the source description when one is set.
    // The outcome comes as connectFinished(), always from the event loop,
    // never from within this call: true once the source delivers video,
    // false when it cannot, within the connect timeout at most.
    void startConnecting(int index);

    // On: the source is released (its pipeline stopped, a camera free and
    // its light off) and lost() comes; nothing is retried. Off again:
    // connects as at the start, and keeps retrying until it can. A connect
    // whose outcome was still owed is made again on resuming, and reports
    // then.
    void setSuspended(bool on);
    bool isSuspended() const;

    // True while video arrives (or a still picture is kept): after a
    // successful connect, until the source fails, ends or stalls; again
    // once it has been reconnected.
    bool isStreaming() const;
    // The last failure: why a connect failed, or why a running source was
    // lost; and its English words (empty when none). Cleared when video
    // comes.
    std::optional<Failure> lastFailure() const;
    QString lastError() const;

    // The newest frame not yet taken, while video flows; null when there is
    // none. 32-bit RGB in the output shape (preview_pipeline.h).
    gst::SamplePtr takeFrame();

signals:
    // A new frame waits to be taken (takeFrame()).
    void frameArrived();
    // The source is gone (failed, ended, stalled, or released): there is
    // nothing to show.
    void lost();
    // isStreaming() changed.
    void streamingChanged(bool streaming);
    // The outcome of startConnecting().
    void connectFinished(bool connected);
    // The connect timeout has passed without a first frame, and the
    // session waits on (setWaitForSlowSource()).
    void waitingForSlowSource();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace capture
