// Connect, stall, retry and suspend: the preview's connection to its source.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/preview_connection.h"

#include "capture/capture_log.h"
#include "capture/pipeline_session.h"
#include "capture/shared_cameras.h"
#include "capture/source_attempts.h"
#include "capture/source_identity.h"
#include "capture/stall_rule.h"
#include "common/background.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace capture {

namespace {

// How long a retry waits for the previous pipeline to let go of its source.
constexpr int kReleasePollMs = 100;

// The user's description, parsed and built into a pipeline off the UI
// thread; or why it could not be.
struct DescriptionPipeline {
    std::optional<PreviewPipeline> pipeline;
    QString error;
};

}  // namespace

struct PreviewConnection::Private {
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

    // Where the connection stands.
    enum class Phase {
        Idle,        // never connected, or the first connect failed
        Connecting,  // a connect runs, its first frame is awaited
        Streaming,   // frames arrive
        Still,       // a single picture came and is kept; nothing runs
        Waiting,     // lost; the next try is due when retryTimer fires
        Suspended,   // released on request
    };
    Phase phase = Phase::Idle;
    bool announcing = false;                // connectFinished() is owed for startConnecting()
    bool keepTrying = false;                // video came once: losses are retried
    bool resumeConnects = false;            // what setSuspended(false) does
    bool cameraNeedsPlainPipeline = false;  // its chosen mode would not negotiate
    std::vector<Attempt> attempts;
    std::size_t attemptIndex = 0;
    QDeadlineTimer connectDeadline;
    // Answers awaited from other threads: PipeWire's cameras, the V4L2
    // cameras' ways to connect, and the user's description built into a
    // pipeline. Running while awaited.
    QFutureWatcher<SharedCameraListing> pipeWireLookup;
    QFutureWatcher<Attempts> v4l2Lookup;
    QFutureWatcher<DescriptionPipeline> descriptionBuild;
    std::unique_ptr<PipelineSession> session;
    std::shared_ptr<const std::atomic<bool>> previousReleased;
    QTimer beginTimer;  // startConnecting() begins from the event loop
    QTimer connectTimer;
    QTimer stallTimer;
    QTimer retryTimer;

    // What the frames say about the source.
    StallRule stallRule;
    QString lastError;
    bool streaming = false;

    std::int64_t frameIntervalNs() const { return std::int64_t{frameIntervalMs} * 1'000'000; }

    bool takesSharedCamera() const { return shared && description.isEmpty(); }

    // --- Connecting -------------------------------------------------------------

    // What a pipeline built now feeds the judge's pictures into: nothing
    // unless they are wanted.
    JudgeOutput judgeOutput() const {
        return judgePictures ? JudgeOutput{judgePictures, identity} : JudgeOutput{};
    }

    void clearJudgePictures() {
        if (judgePictures) judgePictures->clear();
    }

    void begin() {
        stopTimers();
        releaseSession();
        clearJudgePictures();
        phase = Phase::Connecting;
        stallRule.reset();
        connectDeadline = QDeadlineTimer(connectTimeoutMs);
        connectTimer.start(connectTimeoutMs);
        // Everything that may take long happens on another thread, one
        // question at a time: a retry while the last one is still
        // unanswered waits for that answer. The connect timeout covers the
        // wait.
        if (!description.isEmpty()) {
            if (!descriptionBuild.isRunning()) {
                descriptionBuild.setFuture(
                    common::inBackground([source = description, shape = shape,
                                          interval = frameIntervalNs(), judge = judgeOutput()] {
                        const PipelineWork work;
                        DescriptionPipeline result;
                        std::optional<SourceBin> bin = source.take(&result.error);
                        if (bin) {
                            result.pipeline = buildPreviewPipeline(std::move(*bin), shape, interval,
                                                                   &result.error, judge);
                        }
                        return result;
                    }));
            }
        } else if (takesSharedCamera()) {
            if (!pipeWireLookup.isRunning()) {
                pipeWireLookup.setFuture(listSharedCamerasInBackground());
            }
        } else if (!v4l2Lookup.isRunning()) {
            v4l2Lookup.setFuture(
                common::inBackground([index = cameraIndex, plainOnly = cameraNeedsPlainPipeline,
                                      wantedFps = 1000 / frameIntervalMs] {
                    return v4l2CameraAttempts(index, plainOnly, wantedFps);
                }));
        }
    }

    // True when an answer from another thread is the one a connect waits
    // for; false for one that comes after its connect gave up or moved on.
    template <typename Answer>
    bool awaited(const QFutureWatcher<Answer>& watcher) const {
        return watcher.future().isFinished() && watcher.future().resultCount() > 0 &&
               phase == Phase::Connecting && !session;
    }

    void onDescriptionBuilt() {
        if (!awaited(descriptionBuild)) {
            return;
        }
        DescriptionPipeline built = descriptionBuild.future().takeResult();
        if (!built.pipeline) {
            connectFailed(built.error);
            return;
        }
        attempts.clear();
        attemptIndex = 0;
        startSession(std::move(*built.pipeline));
    }

    void onV4l2LookupFinished() {
        if (awaited(v4l2Lookup)) {
            Attempts found = v4l2Lookup.future().takeResult();
            tryAttempts(std::move(found));
        }
    }

    void onPipeWireLookupFinished() {
        if (awaited(pipeWireLookup)) {
            tryAttempts(pipeWireCameraAttempts(pipeWireLookup.future().result(), cameraIndex,
                                               &sharedIdentity));
        }
    }

    void tryAttempts(Attempts found) {
        if (!found.identity.isEmpty()) {
            identity = found.identity;
        }
        attempts = std::move(found.attempts);
        if (attempts.empty()) {
            connectFailed(found.error);
            return;
        }
        startAttempt(0);
    }

    void startAttempt(std::size_t index) {
        attemptIndex = index;
        QString error;
        std::optional<PreviewPipeline> built = buildPreviewPipeline(
            attempts[index].source, shape, frameIntervalNs(), &error, judgeOutput());
        if (!built) {
            connectFailed(error);
            return;
        }
        qCDebug(lcCapture) << "connecting, attempt" << index + 1 << "of" << attempts.size();
        startSession(std::move(*built));
    }

    void startSession(PreviewPipeline pipeline) {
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

    bool waitsForSlowSource() const { return waitForSlowSource && !description.isEmpty(); }

    void onConnectTimeout() {
        if (phase != Phase::Connecting) {
            return;
        }
        if (waitsForSlowSource()) {
            qCDebug(lcCapture) << "no video within" << connectTimeoutMs << "ms; waiting on";
            emit q->waitingForSlowSource();
            return;
        }
        if (!session && pipeWireLookup.isRunning()) {
            connectFailed(
                QStringLiteral("PipeWire did not answer within %1 ms").arg(connectTimeoutMs));
        } else if (!session && v4l2Lookup.isRunning()) {
            connectFailed(
                QStringLiteral("the cameras did not answer within %1 ms").arg(connectTimeoutMs));
        } else {
            connectFailed(QStringLiteral("no video arrived within %1 ms").arg(connectTimeoutMs));
        }
    }

    // --- Frames -----------------------------------------------------------------

    void onFrameArrived() {
        if (phase == Phase::Connecting) {
            phase = Phase::Streaming;
            connectTimer.stop();
            keepTrying = true;
            cameraNeedsPlainPipeline = attemptIndex > 0 && !attempts[attemptIndex].usesCameraMode;
            lastError.clear();
            qCDebug(lcCapture) << "session" << session->id() << "delivers video";
            // The first picture is shown at once, whoever asks for frames.
            // Later ones are taken as they are asked for, if so wished: no
            // note needed for each.
            emit q->frameArrived();
            session->setFrameNotes(frameNotes);
            setStreaming(true);
            if (running) {
                stallTimer.start(stallLimitMs());
            } else {
                session->setTargetState(GST_STATE_PAUSED);
            }
            announce(true);
            // The judge's pictures were asked for, or no longer, while this
            // pipeline was being built.
            if (sessionJudgePictures != judgePictures) {
                rebuild();
            }
            return;
        }
        if (phase == Phase::Streaming && running) {
            emit q->frameArrived();
        }
    }

    // A reconnect for the judge's pictures (on or off): the pipeline is
    // built anew, and the preview keeps its last picture meanwhile. A
    // connect under way is rebuilt once it delivers.
    void rebuild() {
        if (phase == Phase::Still && !judgePictures) {
            return;
        }
        if (phase != Phase::Streaming && phase != Phase::Still) {
            return;
        }
        qCDebug(lcCapture) << "rebuilding the pipeline: judge pictures" << bool(judgePictures);
        stopTimers();
        releaseSession();
        clearJudgePictures();
        scheduleRetry(0);
    }

    gst::SamplePtr takeFrame() {
        if (!session || phase != Phase::Streaming) {
            return {};
        }
        gst::SamplePtr sample = session->takeSample();
        if (!sample) {
            return {};
        }
        stallRule.frameTaken(gst_sample_get_caps(sample.get()));
        if (running) {
            stallTimer.start(stallLimitMs());
        }
        return sample;
    }

    int stallLimitMs() const { return stallRule.limitMs(noFrameTimeoutMs); }

    void onStall() {
        if (phase == Phase::Streaming) {
            lost(QStringLiteral("no video for %1 ms").arg(stallLimitMs()));
        }
    }

    // --- Losses -----------------------------------------------------------------

    void onFailed(const PipelineFailure& failure) {
        const bool usedCameraMode = !attempts.empty() && attempts[attemptIndex].usesCameraMode;
        if (failure.negotiation && usedCameraMode) {
            cameraNeedsPlainPipeline = true;
        }
        if (phase == Phase::Connecting && failure.negotiation &&
            attemptIndex + 1 < attempts.size() && !connectDeadline.hasExpired()) {
            releaseSession();
            startAttempt(attemptIndex + 1);
            return;
        }
        fail(failure.reason);
    }

    void onEnded() {
        if (phase == Phase::Streaming && session->picturesSeen() == 1) {
            emit q->frameArrived();  // when it is still waiting to be asked for
            // One picture without a frame rate (0/1): a still picture. Keep
            // it; nothing needs to run for it.
            if (stallRule.framesHaveNoRate()) {
                qCDebug(lcCapture) << "session" << session->id() << "was a still picture";
                stopTimers();
                releaseSession();
                phase = Phase::Still;
                return;
            }
        }
        fail(phase == Phase::Connecting
                 ? QStringLiteral("the video stream ended before its first frame")
                 : QStringLiteral("the video stream ended"));
    }

    void fail(const QString& reason) {
        if (phase == Phase::Connecting) {
            connectFailed(reason);
        } else if (phase == Phase::Streaming) {
            lost(reason);
        }
    }

    void connectFailed(const QString& reason) {
        lostOrFailed(reason.isEmpty() ? QStringLiteral("the video source failed") : reason);
        if (keepTrying) {
            scheduleRetry(reconnectIntervalMs);
        } else {
            phase = Phase::Idle;
        }
        announce(false);
    }

    void lost(const QString& reason) {
        lostOrFailed(reason);
        scheduleRetry(reconnectIntervalMs);
    }

    void lostOrFailed(const QString& reason) {
        qCDebug(lcCapture) << "source lost or failed:" << reason;
        stopTimers();
        releaseSession();
        clearJudgePictures();
        lastError = reason;
        emit q->lost();
        setStreaming(false);
    }

    void scheduleRetry(int delayMs) {
        phase = Phase::Waiting;
        retryTimer.start(delayMs);
    }

    void onRetry() {
        if (phase != Phase::Waiting || !running) {
            return;
        }
        if (previousReleased && !previousReleased->load() && !takesSharedCamera()) {
            // A camera can only be opened again once the old pipeline has
            // let go of it. (PipeWire lets any number of readers in.)
            qCDebug(lcCapture) << "retry waits for the previous pipeline to stop";
            retryTimer.start(kReleasePollMs);
            return;
        }
        qCDebug(lcCapture) << "retrying";
        begin();
    }

    // --- Bookkeeping ------------------------------------------------------------

    void announce(bool connected) {
        if (announcing) {
            announcing = false;
            emit q->connectFinished(connected);
        }
    }

    void stopTimers() {
        beginTimer.stop();
        connectTimer.stop();
        stallTimer.stop();
        retryTimer.stop();
    }

    void releaseSession() {
        if (session) {
            previousReleased = session->released();
            session.reset();
        }
        stallRule.forgetLastFrame();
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
    if (d->description.isEmpty()) {
        d->identity.clear();
    }
    d->shared = on;
    d->sharedIdentity.clear();
}

bool PreviewConnection::usesSharedCamera() const { return d->takesSharedCamera(); }

void PreviewConnection::setOutputShape(const OutputShape& shape) {
    d->shape = shape;
    if (d->session) {
        d->session->setOutputShape(shape);
    }
}

void PreviewConnection::setFrameIntervalMs(int milliseconds) {
    d->frameIntervalMs = std::max(1, milliseconds);
    if (d->session) {
        d->session->setFrameIntervalNs(d->frameIntervalNs());
    }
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
    if (d->session && d->phase == Private::Phase::Streaming) {
        d->session->setFrameNotes(on);
    }
}

void PreviewConnection::setRunning(bool on) {
    using Phase = Private::Phase;
    if (d->running == on) {
        return;
    }
    d->running = on;
    d->stallRule.forgetLastFrame();  // a pause is no gap between frames
    if (d->phase == Phase::Streaming && d->session) {
        d->session->setTargetState(on ? GST_STATE_PLAYING : GST_STATE_PAUSED);
        if (on) {
            d->stallTimer.start(d->stallLimitMs());
        } else {
            d->stallTimer.stop();
        }
    } else if (d->phase == Phase::Waiting && on) {
        d->retryTimer.start(0);
    }
}

void PreviewConnection::startConnecting(int index) {
    d->cameraIndex = index;
    d->sharedIdentity.clear();
    d->keepTrying = false;
    d->cameraNeedsPlainPipeline = false;
    d->announcing = true;
    d->stopTimers();
    d->releaseSession();
    d->setStreaming(false);
    // Connecting from here on; the work starts once the event loop runs, so
    // the outcome can only ever come from there.
    d->phase = Private::Phase::Connecting;
    d->beginTimer.start(0);
}

void PreviewConnection::setSuspended(bool on) {
    using Phase = Private::Phase;
    if (on == (d->phase == Phase::Suspended)) {
        return;
    }
    if (on) {
        qCDebug(lcCapture) << "suspended: source released";
        // A connect still owed its outcome is made again on resuming.
        d->resumeConnects = d->keepTrying || d->announcing;
        if (d->phase == Phase::Connecting) {
            d->lastError = QStringLiteral("released before the source answered");
        }
        d->stopTimers();
        d->releaseSession();
        d->clearJudgePictures();
        emit lost();
        d->setStreaming(false);
        d->phase = Phase::Suspended;
        return;
    }
    qCDebug(lcCapture) << "resumed";
    if (!d->resumeConnects) {
        d->phase = Phase::Idle;
        return;
    }
    // As at the start, but a source that is gone now is waited for.
    d->scheduleRetry(0);
}

bool PreviewConnection::isSuspended() const { return d->phase == Private::Phase::Suspended; }

bool PreviewConnection::isStreaming() const { return d->streaming; }

QString PreviewConnection::lastError() const { return d->lastError; }

gst::SamplePtr PreviewConnection::takeFrame() { return d->takeFrame(); }

void PreviewConnection::setJudgePictures(std::shared_ptr<common::LatestPicture> pictures) {
    if (d->judgePictures == pictures) {
        return;
    }
    d->clearJudgePictures();
    d->judgePictures = std::move(pictures);
    d->rebuild();
}

QImage PreviewConnection::judgePicture() const {
    return d->streaming && d->judgePictures ? d->judgePictures->latest().picture : QImage();
}

QString PreviewConnection::sourceIdentity() const { return d->identity; }

}  // namespace capture
