#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// One running preview pipeline: it owns the pipeline, watches its bus (see
// pipeline_bus.h), and hands over the frames its appsink receives. State
// changes run on a worker thread of the session, in the order they were
// asked for, so the UI thread never waits on a source that is slow to start
// or to stop; the pipeline is released (set to NULL, then freed) the same
// way when the session ends.

#include "capture/failure_text.h"
#include "capture/gst_handles.h"
#include "capture/preview_pipeline.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace capture {

class PipelineBus;

class PipelineSession : public QObject {
    Q_OBJECT

public:
    // Takes over a built pipeline; nothing runs until setTargetState().
    explicit PipelineSession(PreviewPipeline pipeline, QObject* parent = nullptr);
    // Stops listening and releases the pipeline without waiting for it.
    ~PipelineSession() override;

    PipelineSession(const PipelineSession&) = delete;
    PipelineSession& operator=(const PipelineSession&) = delete;

    // A number that tells sessions apart in the diagnosis trail.
    quint64 id() const { return sessionId; }

    // Moves the pipeline towards PLAYING or PAUSED, off the UI thread.
    void setTargetState(GstState state);

    // The newest frame not yet taken, or null.
    gst::SamplePtr takeSample();
    // On (the default): frameArrived() for each new frame. Off: none, for
    // an owner that takes frames on its own schedule.
    void setFrameNotes(bool on);

    void setOutputShape(const OutputShape& shape);
    void setFrameIntervalNs(std::int64_t intervalNs);
    // Pictures the source has delivered so far, whether shown or dropped.
    int picturesSeen() const;

    // Set once this session's pipeline has been fully released: a camera is
    // free again for a new session then.
    std::shared_ptr<const std::atomic<bool>> released() const { return releasedFlag; }

signals:
    // The appsink has a new frame (see takeSample() and setFrameNotes()).
    void frameArrived();
    // The pipeline failed; no more signals follow.
    void failed(const capture::PipelineFailure& failure);
    // The stream ended; no more signals follow.
    void ended();

private:
    void onMessage(GstMessage* message);
    void fail(const PipelineFailure& failure);

    PreviewPipeline pipeline;
    const quint64 sessionId;
    std::shared_ptr<std::atomic<bool>> releasedFlag = std::make_shared<std::atomic<bool>>(false);
    GThreadPool* worker = nullptr;
    std::unique_ptr<PipelineBus> bus;
};

// Work on GStreamer that runs on a thread of its own and should end before
// the program does (a pipeline being built off the UI thread): counted from
// construction to destruction of this token, for waitForReleasedPipelines().
class PipelineWork {
public:
    PipelineWork();
    ~PipelineWork();
    PipelineWork(const PipelineWork&) = delete;
    PipelineWork& operator=(const PipelineWork&) = delete;
};

// Waits until every pipeline released by a session has stopped, and every
// PipelineWork has ended, at most `timeoutMs`. True when none is left. For
// the end of the program: a source stuck while starting may keep its worker
// busy for a long time.
bool waitForReleasedPipelines(int timeoutMs);

}  // namespace capture
