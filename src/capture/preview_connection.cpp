// Connect, stall, retry and suspend: the preview's connection to its source,
// moved through the states of connection_state.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/preview_connection.h"

#include "capture/capture_log.h"
#include "capture/connection_state.h"
#include "capture/pipeline_session.h"
#include "capture/shared_cameras.h"
#include "capture/source_identity.h"
#include "capture/source_lookup.h"
#include "capture/stall_rule.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace capture {

namespace {

// How long a retry waits for the previous pipeline to let go of its source.
constexpr int kReleasePollMs = 100;

}  // namespace

struct PreviewConnection::Private {
    using State = ConnectionState;
    using Event = ConnectionEvent;

    explicit Private(PreviewConnection* owner) : q(owner) {}

    PreviewConnection* const q;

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
    // Where the face judge's pictures go: for the pipelines to come (null:
    // none wanted), and where the running session's pipeline puts them.
    std::shared_ptr<common::LatestPicture> judgePictures;
    std::shared_ptr<common::LatestPicture> sessionJudgePictures;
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
    std::unique_ptr<PipelineSession> session;
    std::shared_ptr<const std::atomic<bool>> previousReleased;
    QTimer beginTimer;  // a connect begins from the event loop
    QTimer connectTimer;
    QTimer stallTimer;
    QTimer retryTimer;

    // What the frames say about the source.
    StallRule stallRule;
    QString lastError;
    bool streaming = false;

    std::int64_t frameIntervalNs() const { return std::int64_t{frameIntervalMs} * 1'000'000; }
    bool takesSharedCamera() const { return shared && description.isEmpty(); }
    bool connecting() const { return state == State::Looking || state == State::Starting; }
    int stallLimitMs() const { return stallRule.limitMs(noFrameTimeoutMs); }
    bool waitsForSlowSource() const { return waitForSlowSource && !description.isEmpty(); }

    // --- The transitions --------------------------------------------------------

    // Moves on by `event`, as the table says (connection_state.cpp), and
    // does what the new state begins with. `reason`: why a connect failed
    // or the source was lost.
    void handle(Event event, const QString& reason = {}) {
        const State from = state;
        const State to = nextState(from, event, {keepTrying, resumeConnects});
        if (to == from && event != Event::Connect) return;
        qCDebug(lcCapture) << "connection" << stateName(from) << "->" << stateName(to);
        state = to;
        switch (to) {
            case State::Looking:
                stopTimers();
                releaseSession();
                clearJudgePictures();
                // The work starts once the event loop runs, so an outcome
                // can only ever come from there.
                beginTimer.start(0);
                break;
            case State::Starting:  // the caller starts the pipeline
                break;
            case State::Streaming:
                beginStreaming();
                break;
            case State::Still:
                stopTimers();
                releaseSession();
                break;
            case State::Retrying:
            case State::Idle:
                if (event == Event::Failed || event == Event::Lost) {
                    lostOrFailed(reason.isEmpty() ? QStringLiteral("the video source failed")
                                                  : reason);
                } else {
                    stopTimers();
                    releaseSession();
                    clearJudgePictures();
                }
                if (to == State::Retrying) {
                    const bool lost = event == Event::Failed || event == Event::Lost;
                    retryTimer.start(lost ? reconnectIntervalMs : 0);
                }
                break;
            case State::Suspended:
                stopTimers();
                releaseSession();
                clearJudgePictures();
                emit q->lost();
                setStreaming(false);
                break;
        }
        if (event == Event::Failed) announce(false);
    }

    // --- Connecting -------------------------------------------------------------

    // What a pipeline built now feeds the judge's pictures into: nothing
    // unless they are wanted.
    JudgeOutput judgeOutput() const {
        return judgePictures ? JudgeOutput{judgePictures, identity} : JudgeOutput{};
    }

    // Looking: asks for the pipeline. Everything that may take long happens
    // on another thread, one question at a time: a retry while the last one
    // is still unanswered waits for that answer. The connect timeout covers
    // the wait.
    void begin() {
        stallRule.reset();
        connectDeadline = QDeadlineTimer(connectTimeoutMs);
        connectTimer.start(connectTimeoutMs);
        if (!description.isEmpty()) {
            if (!descriptionBuild.isRunning()) {
                descriptionBuild.setFuture(buildDescriptionInBackground(
                    description, shape, frameIntervalNs(), judgeOutput()));
            }
        } else if (takesSharedCamera()) {
            if (!pipeWireLookup.isRunning())
                pipeWireLookup.setFuture(listSharedCamerasInBackground());
        } else if (!v4l2Lookup.isRunning()) {
            v4l2Lookup.setFuture(findV4l2CameraInBackground(cameraIndex, cameraNeedsPlainPipeline,
                                                            1000 / frameIntervalMs));
        }
    }

    // True when an answer from another thread is the one a connect waits
    // for; false for one that comes after its connect gave up or moved on.
    template <typename Answer>
    bool awaited(const QFutureWatcher<Answer>& watcher) const {
        return watcher.future().isFinished() && watcher.future().resultCount() > 0 &&
               state == State::Looking;
    }

    void onDescriptionBuilt() {
        if (!awaited(descriptionBuild)) return;
        DescriptionPipeline built = descriptionBuild.future().takeResult();
        if (!built.pipeline) return handle(Event::Failed, built.error);
        attempts.clear();
        attemptIndex = 0;
        startSession(std::move(*built.pipeline));
    }

    void onV4l2LookupFinished() {
        if (awaited(v4l2Lookup)) tryAttempts(v4l2Lookup.future().takeResult());
    }

    void onPipeWireLookupFinished() {
        if (awaited(pipeWireLookup)) {
            tryAttempts(pipeWireCameraAttempts(pipeWireLookup.future().result(), cameraIndex,
                                               &sharedIdentity));
        }
    }

    void tryAttempts(Attempts found) {
        if (!found.identity.isEmpty()) identity = found.identity;
        attempts = std::move(found.attempts);
        if (attempts.empty()) return handle(Event::Failed, found.error);
        startAttempt(0);
    }

    void startAttempt(std::size_t index) {
        attemptIndex = index;
        QString error;
        std::optional<PreviewPipeline> built = buildPreviewPipeline(
            attempts[index].source, shape, frameIntervalNs(), &error, judgeOutput());
        if (!built) return handle(Event::Failed, error);
        qCDebug(lcCapture) << "connecting, attempt" << index + 1 << "of" << attempts.size();
        startSession(std::move(*built));
    }

    void startSession(PreviewPipeline pipeline) {
        handle(Event::PipelineReady);
        sessionJudgePictures = pipeline.judgePictures;
        session = std::make_unique<PipelineSession>(std::move(pipeline));
        PipelineSession* s = session.get();
        // Settings may have changed while the pipeline was being built.
        s->setOutputShape(shape);
        s->setFrameIntervalNs(frameIntervalNs());
        QObject::connect(s, &PipelineSession::frameArrived, q, [this] { onFrameArrived(); });
        QObject::connect(s, &PipelineSession::failed, q,
                         [this](const PipelineFailure& failure) { onFailed(failure); });
        QObject::connect(s, &PipelineSession::ended, q, [this] { onEnded(); });
        qCDebug(lcCapture) << "session" << s->id() << "connecting";
        // Frames only flow in PLAYING: a paused preview is checked anyway.
        s->setTargetState(GST_STATE_PLAYING);
    }

    void onConnectTimeout() {
        if (!connecting()) return;
        if (waitsForSlowSource()) {
            qCDebug(lcCapture) << "no video within" << connectTimeoutMs << "ms; waiting on";
            emit q->waitingForSlowSource();
            return;
        }
        const bool looking = state == State::Looking;
        if (looking && pipeWireLookup.isRunning()) {
            handle(Event::Failed,
                   QStringLiteral("PipeWire did not answer within %1 ms").arg(connectTimeoutMs));
        } else if (looking && v4l2Lookup.isRunning()) {
            handle(Event::Failed,
                   QStringLiteral("the cameras did not answer within %1 ms").arg(connectTimeoutMs));
        } else {
            handle(Event::Failed,
                   QStringLiteral("no video arrived within %1 ms").arg(connectTimeoutMs));
        }
    }

    // --- Frames -----------------------------------------------------------------

    void onFrameArrived() {
        if (state == State::Starting) {
            handle(Event::FirstFrame);
            // The judge's pictures were asked for, or no longer, while this
            // pipeline was being built.
            if (state == State::Streaming && sessionJudgePictures != judgePictures) rebuild();
            return;
        }
        if (state == State::Streaming && running) emit q->frameArrived();
    }

    // Streaming, from the first frame of a connect.
    void beginStreaming() {
        connectTimer.stop();
        keepTrying = true;
        cameraNeedsPlainPipeline = attemptIndex > 0 && !attempts[attemptIndex].usesCameraMode;
        lastError.clear();
        qCDebug(lcCapture) << "session" << session->id() << "delivers video";
        // The first picture is shown at once, whoever asks for frames.
        // Later ones are taken as they are asked for, if so wished: no note
        // needed for each.
        emit q->frameArrived();
        session->setFrameNotes(frameNotes);
        setStreaming(true);
        if (running) {
            stallTimer.start(stallLimitMs());
        } else {
            session->setTargetState(GST_STATE_PAUSED);
        }
        announce(true);
    }

    // A reconnect for the judge's pictures (on or off): the pipeline is
    // built anew, and the preview keeps its last picture meanwhile. A
    // connect under way is rebuilt once it delivers.
    void rebuild() {
        if (state == State::Still && !judgePictures) return;
        if (state == State::Streaming || state == State::Still) {
            qCDebug(lcCapture) << "rebuilding the pipeline: judge pictures" << bool(judgePictures);
        }
        handle(Event::Rebuild);
    }

    gst::SamplePtr takeFrame() {
        if (!session || state != State::Streaming) return {};
        gst::SamplePtr sample = session->takeSample();
        if (!sample) return {};
        stallRule.frameTaken(gst_sample_get_caps(sample.get()));
        if (running) stallTimer.start(stallLimitMs());
        return sample;
    }

    void onStall() {
        handle(Event::Lost, QStringLiteral("no video for %1 ms").arg(stallLimitMs()));
    }

    // --- Losses -----------------------------------------------------------------

    void onFailed(const PipelineFailure& failure) {
        const bool usedCameraMode = !attempts.empty() && attempts[attemptIndex].usesCameraMode;
        if (failure.negotiation && usedCameraMode) cameraNeedsPlainPipeline = true;
        if (state == State::Starting && failure.negotiation && attemptIndex + 1 < attempts.size() &&
            !connectDeadline.hasExpired()) {
            releaseSession();
            startAttempt(attemptIndex + 1);
            return;
        }
        fail(failure.reason);
    }

    void onEnded() {
        if (state == State::Streaming && session->picturesSeen() == 1) {
            emit q->frameArrived();  // when it is still waiting to be asked for
            // One picture without a frame rate (0/1): a still picture. Keep
            // it; nothing needs to run for it.
            if (stallRule.framesHaveNoRate()) {
                qCDebug(lcCapture) << "session" << session->id() << "was a still picture";
                return handle(Event::StillPicture);
            }
        }
        fail(connecting() ? QStringLiteral("the video stream ended before its first frame")
                          : QStringLiteral("the video stream ended"));
    }

    void fail(const QString& reason) { handle(connecting() ? Event::Failed : Event::Lost, reason); }

    void lostOrFailed(const QString& reason) {
        qCDebug(lcCapture) << "source lost or failed:" << reason;
        stopTimers();
        releaseSession();
        clearJudgePictures();
        lastError = reason;
        emit q->lost();
        setStreaming(false);
    }

    // Retrying: the retry is due.
    void onRetry() {
        if (state != State::Retrying || !running) return;
        if (previousReleased && !previousReleased->load() && !takesSharedCamera()) {
            // A camera can only be opened again once the old pipeline has
            // let go of it. (PipeWire lets any number of readers in.)
            qCDebug(lcCapture) << "retry waits for the previous pipeline to stop";
            retryTimer.start(kReleasePollMs);
            return;
        }
        qCDebug(lcCapture) << "retrying";
        handle(Event::Connect);
    }

    // --- Bookkeeping ------------------------------------------------------------

    void announce(bool connected) {
        if (announcing) {
            announcing = false;
            emit q->connectFinished(connected);
        }
    }

    void stopTimers() {
        for (QTimer* timer : {&beginTimer, &connectTimer, &stallTimer, &retryTimer}) timer->stop();
    }

    void releaseSession() {
        if (session) {
            previousReleased = session->released();
            session.reset();
        }
        stallRule.forgetLastFrame();
    }

    void clearJudgePictures() {
        if (judgePictures) judgePictures->clear();
    }

    void setStreaming(bool on) {
        if (streaming != on) {
            streaming = on;
            emit q->streamingChanged(on);
        }
    }
};

PreviewConnection::PreviewConnection(QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this)) {
    for (QTimer* timer : {&d->beginTimer, &d->connectTimer, &d->stallTimer, &d->retryTimer}) {
        timer->setSingleShot(true);
    }
    connect(&d->beginTimer, &QTimer::timeout, this, [this] { d->begin(); });
    connect(&d->connectTimer, &QTimer::timeout, this, [this] { d->onConnectTimeout(); });
    connect(&d->stallTimer, &QTimer::timeout, this, [this] { d->onStall(); });
    connect(&d->retryTimer, &QTimer::timeout, this, [this] { d->onRetry(); });
    connect(&d->pipeWireLookup, &QFutureWatcherBase::finished, this,
            [this] { d->onPipeWireLookupFinished(); });
    connect(&d->v4l2Lookup, &QFutureWatcherBase::finished, this,
            [this] { d->onV4l2LookupFinished(); });
    connect(&d->descriptionBuild, &QFutureWatcherBase::finished, this,
            [this] { d->onDescriptionBuilt(); });
}

PreviewConnection::~PreviewConnection() {
    d->stopTimers();
    d->releaseSession();
}

void PreviewConnection::setSourceDescription(const SourceDescription& description) {
    d->description = description;
    d->identity = description.isEmpty() ? QString() : descriptionIdentity(description.bytes());
}

void PreviewConnection::setSharedCamera(bool on) {
    if (d->description.isEmpty()) d->identity.clear();
    d->shared = on;
    d->sharedIdentity.clear();
}

bool PreviewConnection::usesSharedCamera() const { return d->takesSharedCamera(); }

void PreviewConnection::setOutputShape(const OutputShape& shape) {
    d->shape = shape;
    if (d->session) d->session->setOutputShape(shape);
}

void PreviewConnection::setFrameIntervalMs(int milliseconds) {
    d->frameIntervalMs = std::max(1, milliseconds);
    if (d->session) d->session->setFrameIntervalNs(d->frameIntervalNs());
}

void PreviewConnection::setReconnectIntervalMs(int milliseconds) {
    d->reconnectIntervalMs = std::max(0, milliseconds);
}

void PreviewConnection::setNoFrameTimeoutMs(int milliseconds) {
    d->noFrameTimeoutMs = std::max(1, milliseconds);
}

void PreviewConnection::setConnectTimeoutMs(int milliseconds) {
    d->connectTimeoutMs = std::max(1, milliseconds);
}

void PreviewConnection::setWaitForSlowSource(bool on) { d->waitForSlowSource = on; }

void PreviewConnection::setFrameNotes(bool on) {
    d->frameNotes = on;
    if (d->session && d->state == ConnectionState::Streaming) d->session->setFrameNotes(on);
}

void PreviewConnection::setRunning(bool on) {
    if (d->running == on) return;
    d->running = on;
    d->stallRule.forgetLastFrame();  // a pause is no gap between frames
    if (d->state == ConnectionState::Streaming && d->session) {
        d->session->setTargetState(on ? GST_STATE_PLAYING : GST_STATE_PAUSED);
        if (on) {
            d->stallTimer.start(d->stallLimitMs());
        } else {
            d->stallTimer.stop();
        }
    } else if (d->state == ConnectionState::Retrying && on) {
        d->retryTimer.start(0);
    }
}

void PreviewConnection::startConnecting(int index) {
    d->cameraIndex = index;
    d->sharedIdentity.clear();
    d->keepTrying = false;
    d->cameraNeedsPlainPipeline = false;
    d->announcing = true;
    d->setStreaming(false);
    d->handle(ConnectionEvent::Connect);
}

void PreviewConnection::setSuspended(bool on) {
    if (on == (d->state == ConnectionState::Suspended)) return;
    if (on) {
        qCDebug(lcCapture) << "suspended: source released";
        // A connect still owed its outcome is made again on resuming.
        d->resumeConnects = d->keepTrying || d->announcing;
        if (d->connecting()) d->lastError = QStringLiteral("released before the source answered");
        d->handle(ConnectionEvent::Suspend);
        return;
    }
    qCDebug(lcCapture) << "resumed";
    // As at the start, but a source that is gone now is waited for.
    d->handle(ConnectionEvent::Resume);
}

bool PreviewConnection::isSuspended() const { return d->state == ConnectionState::Suspended; }

bool PreviewConnection::isStreaming() const { return d->streaming; }

QString PreviewConnection::lastError() const { return d->lastError; }

gst::SamplePtr PreviewConnection::takeFrame() { return d->takeFrame(); }

void PreviewConnection::setJudgePictures(std::shared_ptr<common::LatestPicture> pictures) {
    if (d->judgePictures == pictures) return;
    d->clearJudgePictures();
    d->judgePictures = std::move(pictures);
    d->rebuild();
}

QImage PreviewConnection::judgePicture() const {
    return d->streaming && d->judgePictures ? d->judgePictures->latest().picture : QImage();
}

QString PreviewConnection::sourceIdentity() const { return d->identity; }

}  // namespace capture
