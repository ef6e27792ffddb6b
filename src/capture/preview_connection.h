#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The connection behind a preview window: connects a camera or the user's
// source, tells when it is lost (an error, the end of the stream, no frame
// for the stall time), retries, and lets go of it on request. For the UI
// thread; nothing here waits: cameras are asked, descriptions parsed and
// pipelines started and stopped on other threads.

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

class PreviewConnection : public QObject {
    Q_OBJECT

public:
    explicit PreviewConnection(QObject* parent = nullptr);
    ~PreviewConnection() override;

    // What to connect and how: see CameraPreview, which forwards these.
    void setSourceDescription(const SourceDescription& description);
    void setSharedCamera(bool on);
    bool usesSharedCamera() const;
    void setOutputShape(const OutputShape& shape);
    void setFrameIntervalMs(int milliseconds);
    void setReconnectIntervalMs(int milliseconds);
    void setNoFrameTimeoutMs(int milliseconds);
    void setConnectTimeoutMs(int milliseconds);
    void setWaitForSlowSource(bool on);

    // On (the default): frameArrived() for every new frame. Off: only for
    // the first frame of a connection and a still picture's last one; the
    // owner takes the others with takeFrame() on its own schedule.
    void setFrameNotes(bool on);

    // Off: frames stop (the pipeline pauses) and so does the stall rule.
    void setRunning(bool on);

    // Given: the face judge's branch of every pipeline (judge_branch.h)
    // puts its pictures into `pictures`, stamped with sourceIdentity(). Null
    // (the default): it drops them all as they come, before any work.
    // Changed while a source runs, the pipeline runs on and the camera stays
    // open; only a still picture is played again, the preview keeping it
    // meanwhile.
    void setJudgePictures(std::shared_ptr<common::LatestPicture> pictures);
    // The newest judge picture while video arrives (a still picture's,
    // after its pipeline has ended); null otherwise.
    QImage judgePicture() const;
    // Which camera or source the connection takes (source_identity.h);
    // empty until a camera has been found.
    QString sourceIdentity() const;

    // Connects camera `index`, or the source description when one is set.
    // The outcome comes as connectFinished() from the event loop, never
    // from within this call.
    void startConnecting(int index);

    void setSuspended(bool on);
    bool isSuspended() const;

    bool isStreaming() const;
    // Why the last connect failed or the source was lost: the failure, and
    // its English words (empty when none).
    std::optional<Failure> lastFailure() const;
    QString lastError() const;

    // The newest frame not yet taken, while video flows; null when there is
    // none. A frame taken also tells that the source still delivers.
    gst::SamplePtr takeFrame();

signals:
    // A new frame waits to be taken and shown.
    void frameArrived();
    // The source is gone (failed, ended, stalled, or released): there is
    // nothing to show.
    void lost();
    void streamingChanged(bool streaming);
    void connectFinished(bool connected);
    // The connect timeout passed while waiting for a slow source's first
    // frame (see CameraPreview::setWaitForSlowSource()).
    void waitingForSlowSource();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace capture
