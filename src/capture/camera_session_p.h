#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What a camera session holds, for its files: the states and what each
// begins with, frames and losses (camera_session_state.cpp), and a connect
// from its questions to a started pipeline (camera_session_connect.cpp).

#include "capture/camera_session.h"
#include "capture/connection_state.h"
#include "capture/device_monitor.h"
#include "capture/pipeline_session.h"
#include "capture/shared_cameras.h"
#include "capture/source_lookup.h"
#include "capture/stall_rule.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QTimer>

#include <memory>
#include <vector>

namespace capture {

struct CameraSession::Private {
    using State = ConnectionState;
    using Event = ConnectionEvent;

    explicit Private(CameraSession* owner) : q(owner) {}

    CameraSession* const q;

    // What to connect and how.
    SourceDescription description;
    int cameraIndex = 0;
    bool shared = false;     // cameras through PipeWire
    QString sharedIdentity;  // the PipeWire camera in use: its node name (or serial)
    OutputShape shape;
    int frameIntervalMs = 100;
    int reconnectIntervalMs = 3000;
    int noFrameTimeoutMs = 2000;
    int connectTimeoutMs = 5000;
    bool waitForSlowSource = false;
    bool frameNotes = true;
    bool running = true;
    // Where the face judge's pictures go (null: none wanted), and the tap
    // of every pipeline's judge branch that sends them there: switched
    // without building the pipeline anew, so the camera stays open.
    std::shared_ptr<common::LatestPicture> judgePictures;
    const std::shared_ptr<JudgeTap> judgeTap = std::make_shared<JudgeTap>();
    QString identity;  // of the source in use

    // Where the connection stands, and what it has learnt on the way.
    State state = State::Idle;
    bool announcing = false;                // connectFinished() is owed for startConnecting()
    bool keepTrying = false;                // video came once: losses are retried
    bool resumeConnects = false;            // what setSuspended(false) does
    bool cameraNeedsPlainPipeline = false;  // its chosen mode would not negotiate
    std::vector<Attempt> attempts;
    std::size_t attemptIndex = 0;
    QDeadlineTimer connectDeadline;
    // Answers awaited from other threads (source_lookup.h): PipeWire's
    // cameras, the V4L2 cameras' ways to connect, and the user's
    // description built into a pipeline. Running while awaited.
    QFutureWatcher<SharedCameraListing> pipeWireLookup;
    QFutureWatcher<Attempts> v4l2Lookup;
    QFutureWatcher<DescriptionPipeline> descriptionBuild;
    std::unique_ptr<PipelineSession> session;  // the pipeline that runs now
    gst::SamplePtr noted;                      // its frame told of, not yet taken
    std::shared_ptr<const std::atomic<bool>> previousReleased;
    QTimer beginTimer;  // a connect begins from the event loop
    QTimer connectTimer;
    // Fires a stall limit after it was armed; a frame since then moves the
    // deadline on at that moment, not at every frame.
    QTimer stallTimer;
    QElapsedTimer sinceFrame;
    QTimer retryTimer;
    // Losses in a row, for the growing pause between retries; and since
    // when the stream runs.
    int failuresInARow = 0;
    QElapsedTimer streamingSince;
    // The last look found no such V4L2 camera: it is looked for again when
    // a device is added (device_monitor.h), the monitor made at the first
    // such look; on the timer only where nothing tells of devices.
    bool cameraMissing = false;
    std::unique_ptr<DeviceMonitor> deviceMonitor;

    // What the frames say about the source.
    StallRule stallRule;
    std::optional<Failure> lastError;
    bool streaming = false;

    std::int64_t frameIntervalNs() const { return std::int64_t{frameIntervalMs} * 1'000'000; }
    bool takesSharedCamera() const { return shared && description.isEmpty(); }
    bool connecting() const { return state == State::Looking || state == State::Starting; }
    int stallLimitMs() const { return stallRule.limitMs(noFrameTimeoutMs); }
    void armStall() {
        sinceFrame.start();
        stallTimer.start(stallLimitMs());
    }
    bool waitsForSlowSource() const { return waitForSlowSource && !description.isEmpty(); }

    void fail(const Failure& reason) { handle(connecting() ? Event::Failed : Event::Lost, reason); }

    // The transitions, what each state begins with (camera_session_state.cpp).
    void handle(Event event, const std::optional<Failure>& reason = {});

    // A connect: its questions, the answers, the attempts (camera_session_connect.cpp).
    JudgeOutput judgeOutput() const;
    void begin();
    template <typename Answer>
    bool awaited(const QFutureWatcher<Answer>& watcher) const;
    void onDescriptionBuilt();
    void onV4l2LookupFinished();
    void onPipeWireLookupFinished();
    void tryAttempts(Attempts found);
    void startAttempt(std::size_t index);
    void startSession(PreviewPipeline pipeline);
    void onConnectTimeout();
    void onFailed(const PipelineFailure& failure);

    // Frames, losses, bookkeeping (camera_session_state.cpp).
    void onFrameArrived();
    void beginStreaming();
    void rebuild();
    void noteFrame();
    gst::SamplePtr takeFrame();
    gst::SamplePtr takeFromPipeline();
    void onStall();
    int nextRetryPauseMs();
    void onEnded();
    void lostOrFailed(const Failure& reason);
    void onRetry();
    bool waitsForDevice();
    void onDeviceAdded();
    void announce(bool connected);
    void stopTimers();
    void releaseSession();
    void clearJudgePictures();
    void setStreaming(bool on);
};

}  // namespace capture
