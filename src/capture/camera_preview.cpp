#include "capture/camera_preview.h"

#include "capture/background.h"
#include "capture/camera_list.h"
#include "capture/camera_mode.h"
#include "capture/capture_log.h"
#include "capture/pipeline_session.h"
#include "capture/preview_pipeline.h"
#include "capture/shown_frame.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace capture {

namespace {

// One way of building the pipeline for the current source.
struct Attempt {
    PreviewSource source;
    bool usesCameraMode = false;
};

// How long a retry waits for the previous pipeline to let go of its source.
constexpr int kReleasePollMs = 100;

// The ways to connect V4L2 camera `index`, from the cameras there are now:
// in the mode chosen for it (unless that would not negotiate before), then
// in whatever mode it likes. Opens the camera nodes to ask what they offer:
// for a thread other than the UI thread.
struct CameraAttempts {
    std::vector<Attempt> attempts;
    QString error;  // why there are none
};

CameraAttempts cameraAttempts(int index, bool plainOnly, int wantedFps) {
    CameraAttempts result;
    if (index < 0) {
        result.error = QStringLiteral("no camera %1: camera numbers start at 0").arg(index);
        return result;
    }
    const std::vector<CameraDevice> cameras = enumerateCameraDevices();
    if (cameras.empty()) {
        result.error = QStringLiteral("no camera %1: no video capture device was found").arg(index);
        return result;
    }
    if (static_cast<std::size_t>(index) >= cameras.size()) {
        result.error = QStringLiteral("no camera %1: only %2 found").arg(index).arg(cameras.size());
        return result;
    }
    const CameraDevice& camera = cameras[static_cast<std::size_t>(index)];
    if (!plainOnly) {
        if (const auto mode = chooseCameraMode(camera.caps.get(), wantedFps)) {
            result.attempts.push_back({PreviewSource{{}, camera.info.devicePath, mode, {}}, true});
        }
    }
    result.attempts.push_back({PreviewSource{{}, camera.info.devicePath, std::nullopt, {}}, false});
    return result;
}

}  // namespace

struct CameraPreview::Private {
    explicit Private(CameraPreview* owner, QSize size) : q(owner), shown(size) {}

    CameraPreview* const q;

    // What to show and how.
    QString sourceDescription;
    int cameraIndex = 0;
    bool shared = false;     // cameras through PipeWire
    QString sharedIdentity;  // the PipeWire camera in use: its node name (or serial)
    bool previewEnabled = true;
    int rateMs = 100;
    bool scaling = true;
    bool presentOnRequest = false;
    int reconnectIntervalMs = 3000;
    int noFrameTimeoutMs = 2000;
    int connectTimeoutMs = 5000;

    // Where the connection stands.
    enum class Phase {
        Idle,        // never connected, or the first connect failed
        Connecting,  // a pipeline runs, its first frame is awaited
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
    // PipeWire's answer about its cameras, and the V4L2 cameras' ways to
    // connect; running while awaited.
    QFutureWatcher<SharedCameraListing> lookup;
    QFutureWatcher<CameraAttempts> cameraLookup;
    std::unique_ptr<PipelineSession> session;
    std::shared_ptr<const std::atomic<bool>> previousReleased;
    QTimer connectTimer;
    QTimer stallTimer;
    QTimer retryTimer;

    // What the window shows.
    ShownFrame shown;
    quint64 generation = 0;
    gst::CapsPtr frameCaps;  // caps of the last frame, and what they say:
    GstVideoInfo frameInfo{};
    int frameIntervalMs = 0;  // the source's nominal one; 0 when unknown
    QString lastError;
    bool streaming = false;

    std::int64_t rateIntervalNs() const { return std::int64_t{rateMs} * 1'000'000; }

    bool takesSharedCamera() const { return shared && sourceDescription.isEmpty(); }

    OutputShape outputShape() const { return OutputShape{scaling, q->width(), q->height()}; }

    // The PipeWire camera to connect, from what PipeWire offers now: camera
    // `cameraIndex` the first time, then the same node, found by its name.
    std::vector<Attempt> sharedAttempts(const SharedCameraListing& listing, QString* error) {
        const auto attemptFor = [](const SharedCamera& camera) {
            PreviewSource source;
            source.pipeWireTarget = camera.target();
            return std::vector<Attempt>{{source, false}};
        };
        if (!sharedIdentity.isEmpty()) {
            if (const auto camera = findSharedCamera(listing.cameras, sharedIdentity)) {
                return attemptFor(*camera);
            }
            *error =
                !listing.problem.isEmpty()
                    ? listing.problem
                    : QStringLiteral("PipeWire no longer offers the camera %1").arg(sharedIdentity);
            return {};
        }
        if (cameraIndex < 0) {
            *error = QStringLiteral("no camera %1: camera numbers start at 0").arg(cameraIndex);
            return {};
        }
        if (listing.cameras.empty()) {
            *error =
                QStringLiteral("no camera %1: %2")
                    .arg(cameraIndex)
                    .arg(listing.problem.isEmpty() ? QStringLiteral("PipeWire offers no camera")
                                                   : listing.problem);
            return {};
        }
        if (static_cast<std::size_t>(cameraIndex) >= listing.cameras.size()) {
            *error = QStringLiteral("no camera %1: PipeWire offers only %2")
                         .arg(cameraIndex)
                         .arg(listing.cameras.size());
            return {};
        }
        const SharedCamera& camera = listing.cameras[static_cast<std::size_t>(cameraIndex)];
        sharedIdentity = camera.identity();
        qCDebug(lcCapture) << "shared camera" << cameraIndex << "is" << sharedIdentity;
        return attemptFor(camera);
    }

    // --- The connection ------------------------------------------------------

    void begin() {
        stopTimers();
        releaseSession();
        phase = Phase::Connecting;
        frameCaps.reset();
        frameIntervalMs = 0;
        connectDeadline = QDeadlineTimer(connectTimeoutMs);
        if (!sourceDescription.isEmpty()) {
            attempts = {{PreviewSource{sourceDescription, {}, {}, {}}, false}};
            startAttempt(0);
            return;
        }
        // Cameras are asked off the UI thread: a daemon or a device that
        // does not answer holds up that thread only, and the connect
        // timeout covers the wait. One question at a time: a retry while
        // the last one is still unanswered waits for that answer.
        connectTimer.start(connectTimeoutMs);
        if (takesSharedCamera()) {
            if (!lookup.isRunning()) {
                lookup.setFuture(listSharedCamerasInBackground());
            }
        } else if (!cameraLookup.isRunning()) {
            cameraLookup.setFuture(
                inBackground([index = cameraIndex, plainOnly = cameraNeedsPlainPipeline,
                              wantedFps = 1000 / rateMs] {
                    return cameraAttempts(index, plainOnly, wantedFps);
                }));
        }
    }

    // The answer of a question about cameras, when it is the one a connect
    // waits for; nothing for a note about an earlier question, or when
    // nobody waits any more.
    template <typename Answer>
    std::optional<Answer> awaitedAnswer(const QFutureWatcher<Answer>& watcher) const {
        const QFuture<Answer> answer = watcher.future();
        if (!answer.isFinished() || answer.resultCount() == 0 || phase != Phase::Connecting ||
            session) {
            return std::nullopt;
        }
        return answer.result();
    }

    void connectWith(std::vector<Attempt> found, const QString& error) {
        attempts = std::move(found);
        if (attempts.empty()) {
            connectFailed(error);
            return;
        }
        startAttempt(0);
    }

    void onCameraLookupFinished() {
        if (std::optional<CameraAttempts> found = awaitedAnswer(cameraLookup)) {
            connectWith(std::move(found->attempts), found->error);
        }
    }

    void onLookupFinished() {
        if (const std::optional<SharedCameraListing> listing = awaitedAnswer(lookup)) {
            QString error;
            std::vector<Attempt> found = sharedAttempts(*listing, &error);
            connectWith(std::move(found), error);
        }
    }

    void startAttempt(std::size_t index) {
        attemptIndex = index;
        QString error;
        std::optional<PreviewPipeline> built =
            buildPreviewPipeline(attempts[index].source, outputShape(), rateIntervalNs(), &error);
        if (!built) {
            connectFailed(error);
            return;
        }
        session = std::make_unique<PipelineSession>(std::move(*built));
        PipelineSession* s = session.get();
        QObject::connect(s, &PipelineSession::frameArrived, q, [this] { onFrameArrived(); });
        QObject::connect(s, &PipelineSession::failed, q,
                         [this](const PipelineFailure& failure) { onFailed(failure); });
        QObject::connect(s, &PipelineSession::ended, q, [this] { onEnded(); });
        qCDebug(lcCapture) << "session" << s->id() << "connecting, attempt" << index + 1 << "of"
                           << attempts.size();
        // Frames only flow in PLAYING: a paused preview is checked anyway.
        s->setTargetState(GST_STATE_PLAYING);
        connectTimer.start(std::max<qint64>(1, connectDeadline.remainingTime()));
    }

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
            takeAndPresent();
            session->setFrameNotes(!presentOnRequest);
            setStreaming(true);
            if (previewEnabled) {
                stallTimer.start(stallLimitMs());
            } else {
                session->setTargetState(GST_STATE_PAUSED);
            }
            announce(true);
            return;
        }
        if (phase != Phase::Streaming || !previewEnabled) {
            return;
        }
        if (takeAndPresent()) {
            stallTimer.start(stallLimitMs());
        }
    }

    void onFailed(const PipelineFailure& failure) {
        if (failure.negotiation && attempts[attemptIndex].usesCameraMode) {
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
            takeAndPresent();  // when it is still waiting to be asked for
            // One picture without a frame rate (0/1): a still picture. Keep
            // it; nothing needs to run for it.
            if (frameCaps && frameIntervalMs == 0) {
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
        lastError = reason;
        showBlack();
        setStreaming(false);
    }

    void scheduleRetry(int delayMs) {
        phase = Phase::Waiting;
        retryTimer.start(delayMs);
    }

    void onRetry() {
        if (phase != Phase::Waiting || !previewEnabled) {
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

    void onConnectTimeout() {
        if (phase != Phase::Connecting) {
            return;
        }
        if (!session && lookup.isRunning()) {
            connectFailed(
                QStringLiteral("PipeWire did not answer within %1 ms").arg(connectTimeoutMs));
            return;
        }
        if (!session && cameraLookup.isRunning()) {
            connectFailed(
                QStringLiteral("the cameras did not answer within %1 ms").arg(connectTimeoutMs));
            return;
        }
        connectFailed(QStringLiteral("no video arrived within %1 ms").arg(connectTimeoutMs));
    }

    void onStall() {
        if (phase == Phase::Streaming) {
            lost(QStringLiteral("no video for %1 ms").arg(stallLimitMs()));
        }
    }

    int stallLimitMs() const { return noFrameTimeoutMs + frameIntervalMs; }

    void announce(bool connected) {
        if (announcing) {
            announcing = false;
            emit q->connectFinished(connected);
        }
    }

    void stopTimers() {
        connectTimer.stop();
        stallTimer.stop();
        retryTimer.stop();
    }

    void releaseSession() {
        if (session) {
            previousReleased = session->released();
            session.reset();
        }
    }

    void setStreaming(bool on) {
        if (streaming != on) {
            streaming = on;
            emit q->streamingChanged(on);
        }
    }

    // --- The shown picture -----------------------------------------------------

    // True when there was a new frame.
    bool takeAndPresent() {
        if (!session) {
            return false;
        }
        gst::SamplePtr sample = session->takeSample();
        if (!sample) {
            return false;
        }
        present(sample.get());
        return true;
    }

    void present(GstSample* sample) {
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (caps == nullptr || buffer == nullptr) {
            return;
        }
        if (caps != frameCaps.get()) {
            // Caps stay the same object from frame to frame: parse them once.
            gst_video_info_init(&frameInfo);
            if (!gst_video_info_from_caps(&frameInfo, caps)) {
                frameCaps.reset();
                return;
            }
            frameCaps.reset(gst_caps_ref(caps));
            const int num = GST_VIDEO_INFO_FPS_N(&frameInfo);
            const int den = GST_VIDEO_INFO_FPS_D(&frameInfo);
            frameIntervalMs =
                num > 0 && den > 0
                    ? static_cast<int>(std::min<gint64>(gint64{den} * 1000 / num, 60'000))
                    : 0;
        }
        const GstVideoFormat expected =
            Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? GST_VIDEO_FORMAT_BGRx : GST_VIDEO_FORMAT_xRGB;
        if (GST_VIDEO_INFO_FORMAT(&frameInfo) != expected) {
            return;
        }
        gst::MappedVideoFrame mapped(&frameInfo, buffer);
        if (!mapped.isMapped()) {
            return;
        }
        const GstVideoFrame& frame = mapped.frame();
        // A view of the frame that respects GStreamer's row stride.
        const QImage view(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                          GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                          GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
        if (shown.present(view)) {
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
    for (QTimer* timer : {&d->connectTimer, &d->stallTimer, &d->retryTimer}) {
        timer->setSingleShot(true);
    }
    connect(&d->connectTimer, &QTimer::timeout, this, [this] { d->onConnectTimeout(); });
    connect(&d->stallTimer, &QTimer::timeout, this, [this] { d->onStall(); });
    connect(&d->retryTimer, &QTimer::timeout, this, [this] { d->onRetry(); });
    connect(&d->lookup, &QFutureWatcherBase::finished, this, [this] { d->onLookupFinished(); });
    connect(&d->cameraLookup, &QFutureWatcherBase::finished, this,
            [this] { d->onCameraLookupFinished(); });
}

CameraPreview::~CameraPreview() {
    d->stopTimers();
    d->releaseSession();
}

void CameraPreview::setSourceDescription(const QString& launchDescription) {
    d->sourceDescription = launchDescription.trimmed();
}

void CameraPreview::setSharedCamera(bool on) {
    d->shared = on;
    d->sharedIdentity.clear();
}

bool CameraPreview::usesSharedCamera() const { return d->takesSharedCamera(); }

void CameraPreview::startConnecting(int index) {
    d->cameraIndex = index;
    d->sharedIdentity.clear();
    d->keepTrying = false;
    d->cameraNeedsPlainPipeline = false;
    d->announcing = true;
    d->setStreaming(false);
    d->begin();
}

bool CameraPreview::connectCamera(int index) {
    QEventLoop loop;
    bool outcome = false;
    bool finished = false;
    const QMetaObject::Connection connection =
        connect(this, &CameraPreview::connectFinished, &loop, [&](bool connected) {
            outcome = connected;
            finished = true;
            loop.quit();
        });
    startConnecting(index);
    if (!finished) {
        loop.exec();
    }
    disconnect(connection);
    return outcome;
}

void CameraPreview::setPreviewEnabled(bool on) {
    if (d->previewEnabled == on) {
        return;
    }
    d->previewEnabled = on;
    if (d->phase == Private::Phase::Streaming && d->session) {
        d->session->setTargetState(on ? GST_STATE_PLAYING : GST_STATE_PAUSED);
        if (on) {
            d->stallTimer.start(d->stallLimitMs());
        } else {
            d->stallTimer.stop();
        }
    } else if (d->phase == Private::Phase::Waiting && on) {
        d->retryTimer.start(0);
    }
}

void CameraPreview::setPreviewRateMs(int milliseconds) {
    d->rateMs = std::max(1, milliseconds);
    if (d->session) {
        d->session->setFrameIntervalNs(d->rateIntervalNs());
    }
}

void CameraPreview::setScalingEnabled(bool on) {
    if (d->scaling == on) {
        return;
    }
    d->scaling = on;
    d->shown.setScaling(on);
    if (d->session) {
        d->session->setOutputShape(d->outputShape());
    }
}

void CameraPreview::setPresentOnRequest(bool on) {
    d->presentOnRequest = on;
    if (d->session && d->phase == Private::Phase::Streaming) {
        d->session->setFrameNotes(!on);
    }
}

void CameraPreview::presentNewFrame() {
    // Asked for, frames also tell that the source still delivers.
    if (d->presentOnRequest && d->phase == Private::Phase::Streaming && d->previewEnabled &&
        d->takeAndPresent()) {
        d->stallTimer.start(d->stallLimitMs());
    }
}

quint64 CameraPreview::shownGeneration() const { return d->generation; }

void CameraPreview::copyShownPixels(std::uint8_t* image, int width, int height,
                                    std::ptrdiff_t bytesPerRow, int x, int y) const {
    d->shown.copyTo(image, width, height, bytesPerRow, x, y);
}

const QImage& CameraPreview::shownImage() const { return d->shown.image(); }

QString CameraPreview::lastError() const { return d->lastError; }

bool CameraPreview::isStreaming() const { return d->streaming; }

void CameraPreview::setSuspended(bool on) {
    using Phase = Private::Phase;
    if (on == (d->phase == Phase::Suspended)) {
        return;
    }
    if (on) {
        qCDebug(lcCapture) << "suspended: source released";
        const bool wasConnecting = d->phase == Phase::Connecting;
        d->resumeConnects = d->keepTrying;
        d->stopTimers();
        d->releaseSession();
        d->showBlack();
        d->setStreaming(false);
        d->phase = Phase::Suspended;
        if (wasConnecting) {
            d->lastError = QStringLiteral("released before the source answered");
            d->announce(false);
        }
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

bool CameraPreview::isSuspended() const { return d->phase == Private::Phase::Suspended; }

void CameraPreview::setReconnectIntervalMs(int milliseconds) {
    d->reconnectIntervalMs = std::max(0, milliseconds);
}

void CameraPreview::setNoFrameTimeoutMs(int milliseconds) {
    d->noFrameTimeoutMs = std::max(1, milliseconds);
}

void CameraPreview::setConnectTimeoutMs(int milliseconds) {
    d->connectTimeoutMs = std::max(1, milliseconds);
}

void CameraPreview::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.drawImage(event->rect(), d->shown.image(), event->rect());
}

void CameraPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!d->shown.resize(event->size())) {
        return;
    }
    if (d->session && d->scaling) {
        d->session->setOutputShape(d->outputShape());
    }
    d->changed();
}

}  // namespace capture
