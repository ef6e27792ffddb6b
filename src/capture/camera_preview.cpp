#include "camera_preview.h"

#include "camera_list.h"
#include "gst_handles.h"
#include "pipeline_description.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace capture {

namespace {

// How long connectCamera() waits for a pipeline message or a frame before
// looking at the clock again.
constexpr GstClockTime kConnectPollStep = 20 * GST_MSECOND;

// One way of building the pipeline for the current source.
struct LaunchAttempt {
    QString description;
    bool usesCameraMode = false;
};

PipelineFailure failureFromMessage(GstMessage* message) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        return {QStringLiteral("the video stream ended"), false};
    }
    return failureFromErrorMessage(message);
}

}  // namespace

// A started pipeline and the elements we talk to.
struct RunningPipeline {
    gst::PipelinePtr pipeline;  // declared first: released last, after NULL
    gst::ElementPtr sink;
    gst::ElementPtr rate;
    gst::ElementPtr shape;
    gst::BusPtr bus;
    QPointer<QSocketNotifier> busNotifier;
    bool usesCameraMode = false;
};

struct CameraPreview::Private {
    explicit Private(CameraPreview* owner) : q(owner) {}

    CameraPreview* const q;

    // What to show and how.
    QString sourceDescription;
    int cameraIndex = 0;
    bool previewEnabled = true;
    int rateMs = 100;
    bool scaling = true;
    int reconnectIntervalMs = 3000;
    int noFrameTimeoutMs = 2000;
    int connectTimeoutMs = 5000;

    // Connection state.
    bool connected = false;                 // a connect succeeded; keep the source alive
    bool streaming = false;                 // frames are arriving
    bool cameraNeedsPlainPipeline = false;  // its chosen mode would not negotiate
    std::unique_ptr<RunningPipeline> running;
    QTimer watchdog;
    QTimer reconnectTimer;

    // What the window shows.
    QImage shown;
    bool showingBlack = true;
    QElapsedTimer sinceLastShown;
    QString lastError;

    // Set by the streaming thread when it has posted a wake-up that the UI
    // thread has not handled yet, so wake-ups cannot pile up.
    std::atomic<bool> wakePending{false};

    OutputShape outputShape() const {
        return OutputShape{maxFpsForInterval(rateMs), scaling, q->width(), q->height()};
    }

    static GstFlowReturn onNewSample(GstAppSink* /*sink*/, gpointer self) {
        // Streaming thread: no widget is touched here.
        auto* d = static_cast<Private*>(self);
        if (!d->wakePending.exchange(true)) {
            QMetaObject::invokeMethod(
                d->q, [d] { d->onWake(); }, Qt::QueuedConnection);
        }
        return GST_FLOW_OK;
    }

    std::vector<LaunchAttempt> launchAttempts(QString* error) const {
        const OutputShape shape = outputShape();
        if (!sourceDescription.isEmpty()) {
            return {{sourcePipeline(sourceDescription, shape), false}};
        }
        if (cameraIndex < 0) {
            *error = QStringLiteral("no camera %1: camera numbers start at 0").arg(cameraIndex);
            return {};
        }
        const std::vector<CameraDevice> cameras = enumerateCameraDevices();
        if (cameras.empty()) {
            *error =
                QStringLiteral("no camera %1: no video capture device was found").arg(cameraIndex);
            return {};
        }
        if (static_cast<std::size_t>(cameraIndex) >= cameras.size()) {
            *error =
                QStringLiteral("no camera %1: only %2 found").arg(cameraIndex).arg(cameras.size());
            return {};
        }
        const CameraDevice& camera = cameras[static_cast<std::size_t>(cameraIndex)];
        std::vector<LaunchAttempt> attempts;
        if (!cameraNeedsPlainPipeline) {
            if (const auto mode = chooseCameraMode(camera.caps.get(), shape.maxFps)) {
                attempts.push_back({cameraPipeline(camera.info.devicePath, mode, shape), true});
            }
        }
        attempts.push_back({cameraPipeline(camera.info.devicePath, std::nullopt, shape), false});
        return attempts;
    }

    // Builds and starts a pipeline; frames and bus messages are then
    // handled as they come. False (with the reason) when it cannot start.
    bool start(const LaunchAttempt& attempt, PipelineFailure* failure) {
        teardown();
        gst::ensureInitialized();
        gst::ErrorSlot error;
        const QByteArray launch = attempt.description.toUtf8();
        gst::ElementPtr element = gst::adoptFloating(gst_parse_launch_full(
            launch.constData(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, error.out()));
        if (gst::ErrorPtr parseError = error.take()) {
            *failure = {QString::fromUtf8(parseError->message).simplified(), false};
            return false;
        }
        if (!element || !GST_IS_BIN(element.get())) {
            *failure = {QStringLiteral("the video pipeline could not be built"), false};
            return false;
        }
        auto next = std::make_unique<RunningPipeline>();
        next->pipeline.reset(element.release());
        GstBin* bin = GST_BIN(next->pipeline.get());
        next->sink.reset(gst_bin_get_by_name(bin, kSinkElement));
        next->rate.reset(gst_bin_get_by_name(bin, kRateElement));
        next->shape.reset(gst_bin_get_by_name(bin, kShapeElement));
        next->bus.reset(gst_element_get_bus(next->pipeline.get()));
        next->usesCameraMode = attempt.usesCameraMode;
        if (!next->sink || !GST_IS_APP_SINK(next->sink.get()) || !next->bus) {
            *failure = {QStringLiteral("the video pipeline could not be built"), false};
            return false;
        }
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &Private::onNewSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(next->sink.get()), &callbacks, this, nullptr);

        GPollFD pollFd{};
        gst_bus_get_pollfd(next->bus.get(), &pollFd);
        auto* notifier = new QSocketNotifier(pollFd.fd, QSocketNotifier::Read, q);
        QObject::connect(notifier, &QSocketNotifier::activated, q, [this] { onBusActivity(); });
        next->busNotifier = notifier;
        running = std::move(next);

        const GstState target = previewEnabled ? GST_STATE_PLAYING : GST_STATE_PAUSED;
        if (gst_element_set_state(running->pipeline.get(), target) == GST_STATE_CHANGE_FAILURE) {
            gst::MessagePtr message{gst_bus_pop_filtered(running->bus.get(), GST_MESSAGE_ERROR)};
            *failure = message
                           ? failureFromMessage(message.get())
                           : PipelineFailure{
                                 QStringLiteral("the video source could not be started"), false};
            teardown();
            return false;
        }
        return true;
    }

    // connectCamera(): waits, without an event loop, until the first frame
    // arrives, the pipeline fails, or the deadline passes.
    bool waitForFirstFrame(const QDeadlineTimer& deadline, PipelineFailure* failure) {
        // Frames only flow in PLAYING; a paused preview is checked anyway.
        gst_element_set_state(running->pipeline.get(), GST_STATE_PLAYING);
        GstAppSink* sink = GST_APP_SINK(running->sink.get());
        while (true) {
            gst::SamplePtr sample{gst_app_sink_try_pull_sample(sink, kConnectPollStep)};
            if (sample) {
                presentSample(sample.get(), true);
                return true;
            }
            gst::MessagePtr message{gst_bus_pop_filtered(
                running->bus.get(),
                static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))};
            if (message) {
                *failure = failureFromMessage(message.get());
                if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS) {
                    failure->reason =
                        QStringLiteral("the video stream ended before its first frame");
                }
                return false;
            }
            if (deadline.hasExpired()) {
                *failure = {QStringLiteral("no video arrived within %1 ms").arg(connectTimeoutMs),
                            false};
                return false;
            }
        }
    }

    bool connect(int index) {
        reconnectTimer.stop();
        teardown();
        connected = false;
        cameraIndex = index;
        cameraNeedsPlainPipeline = false;
        setStreaming(false);

        const QDeadlineTimer deadline(connectTimeoutMs);
        QString error;
        const std::vector<LaunchAttempt> attempts = launchAttempts(&error);
        PipelineFailure failure{error, false};
        for (std::size_t i = 0; i < attempts.size(); ++i) {
            const bool lastAttempt = i + 1 == attempts.size();
            failure = {};
            if (start(attempts[i], &failure) && waitForFirstFrame(deadline, &failure)) {
                connected = true;
                cameraNeedsPlainPipeline = !attempts[i].usesCameraMode && i > 0;
                lastError.clear();
                if (previewEnabled) {
                    watchdog.start(noFrameTimeoutMs);
                } else {
                    gst_element_set_state(running->pipeline.get(), GST_STATE_PAUSED);
                }
                setStreaming(true);
                return true;
            }
            teardown();
            if (!failure.negotiation || lastAttempt || deadline.hasExpired()) {
                break;
            }
        }
        lastError =
            failure.reason.isEmpty() ? QStringLiteral("the video source failed") : failure.reason;
        showBlack();
        return false;
    }

    void reconnect() {
        if (!connected || !previewEnabled || running) {
            return;
        }
        QString error;
        const std::vector<LaunchAttempt> attempts = launchAttempts(&error);
        if (attempts.empty()) {
            lost(error);
            return;
        }
        PipelineFailure failure;
        if (!start(attempts.front(), &failure)) {
            if (failure.negotiation && attempts.front().usesCameraMode) {
                cameraNeedsPlainPipeline = true;
            }
            lost(failure.reason);
            return;
        }
        // The first frame has to come within the no-frame timeout too.
        watchdog.start(noFrameTimeoutMs);
    }

    // The source failed, ended or stalled: show black, try again later.
    void lost(const QString& reason) {
        teardown();
        if (!reason.isEmpty()) {
            lastError = reason;
        }
        showBlack();
        setStreaming(false);
        if (connected && previewEnabled) {
            reconnectTimer.start(reconnectIntervalMs);
        }
    }

    void teardown() {
        watchdog.stop();
        if (!running) {
            return;
        }
        if (running->busNotifier) {
            // We may be inside its activated() signal: let it go later.
            running->busNotifier->setEnabled(false);
            running->busNotifier->deleteLater();
        }
        running.reset();  // NULL state first, then the references go
    }

    void onBusActivity() {
        while (running) {
            gst::MessagePtr message{gst_bus_pop(running->bus.get())};
            if (!message) {
                return;
            }
            const GstMessageType type = GST_MESSAGE_TYPE(message.get());
            if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
                const PipelineFailure failure = failureFromMessage(message.get());
                if (failure.negotiation && running->usesCameraMode) {
                    cameraNeedsPlainPipeline = true;
                }
                lost(failure.reason);
                return;
            }
        }
    }

    void onWake() {
        wakePending.store(false);
        if (!running) {
            return;
        }
        gst::SamplePtr sample{gst_app_sink_try_pull_sample(GST_APP_SINK(running->sink.get()), 0)};
        if (!sample || !previewEnabled) {
            return;
        }
        watchdog.start(noFrameTimeoutMs);
        setStreaming(true);
        presentSample(sample.get(), false);
    }

    void onWatchdog() {
        if (!running) {
            return;
        }
        lost(streaming ? QStringLiteral("no video for %1 ms").arg(noFrameTimeoutMs)
                       : QStringLiteral("no video arrived within %1 ms").arg(noFrameTimeoutMs));
    }

    void setStreaming(bool on) {
        if (streaming != on) {
            streaming = on;
            emit q->streamingChanged(on);
        }
    }

    // Puts a frame into the shown image, unless it comes sooner than the
    // preview rate allows.
    void presentSample(GstSample* sample, bool force) {
        const int pipelineIntervalMs = 1000 / maxFpsForInterval(rateMs);
        if (!force && sinceLastShown.isValid() &&
            sinceLastShown.elapsed() < rateMs - pipelineIntervalMs / 2) {
            return;
        }
        GstVideoInfo info;
        gst_video_info_init(&info);
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (caps == nullptr || buffer == nullptr ||
            gst_video_info_from_caps(&info, caps) == FALSE ||
            GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGR) {
            return;
        }
        gst::MappedVideoFrame mapped(&info, buffer);
        if (!mapped.isMapped()) {
            return;
        }
        const GstVideoFrame& frame = mapped.frame();
        const auto* pixels = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const int frameWidth = GST_VIDEO_FRAME_WIDTH(&frame);
        const int frameHeight = GST_VIDEO_FRAME_HEIGHT(&frame);
        // A view of the frame that respects GStreamer's row stride.
        const QImage view(pixels, frameWidth, frameHeight, stride, QImage::Format_BGR888);
        compose(view);
        sinceLastShown.start();
        showingBlack = false;
        q->update();
        emit q->shownImageChanged();
    }

    void compose(const QImage& frame) {
        if (scaling && frame.size() != shown.size()) {
            // Only while the pipeline catches up with a new window size.
            const QImage stretched =
                frame.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .convertToFormat(QImage::Format_BGR888);
            copyRows(stretched);
            return;
        }
        if (frame.width() < shown.width() || frame.height() < shown.height()) {
            shown.fill(Qt::black);
        }
        copyRows(frame);
    }

    // Copies the overlapping top-left part of `frame` into the shown image.
    void copyRows(const QImage& frame) {
        const int rows = std::min(frame.height(), shown.height());
        const auto bytes = static_cast<std::size_t>(std::min(frame.width(), shown.width())) * 3;
        for (int y = 0; y < rows; ++y) {
            std::memcpy(shown.scanLine(y), frame.constScanLine(y), bytes);
        }
    }

    void showBlack() {
        if (showingBlack) {
            return;
        }
        shown.fill(Qt::black);
        showingBlack = true;
        sinceLastShown.invalidate();
        q->update();
        emit q->shownImageChanged();
    }

    void applyOutputShape() {
        if (!running || !running->shape) {
            return;
        }
        const QByteArray text = outputCaps(outputShape()).toUtf8();
        const gst::CapsPtr caps{gst_caps_from_string(text.constData())};
        g_object_set(running->shape.get(), "caps", caps.get(), nullptr);
    }
};

CameraPreview::CameraPreview(const QString& title, const QRect& geometry, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>(this)) {
    setWindowTitle(title);
    setAccessibleName(title);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(geometry);
    d->shown = QImage(geometry.size().expandedTo(QSize(1, 1)), QImage::Format_BGR888);
    d->shown.fill(Qt::black);
    d->watchdog.setSingleShot(true);
    d->reconnectTimer.setSingleShot(true);
    connect(&d->watchdog, &QTimer::timeout, this, [this] { d->onWatchdog(); });
    connect(&d->reconnectTimer, &QTimer::timeout, this, [this] { d->reconnect(); });
}

CameraPreview::~CameraPreview() {
    d->reconnectTimer.stop();
    d->teardown();
}

void CameraPreview::setSourceDescription(const QString& launchDescription) {
    d->sourceDescription = launchDescription.trimmed();
}

bool CameraPreview::connectCamera(int index) { return d->connect(index); }

void CameraPreview::setPreviewEnabled(bool on) {
    if (d->previewEnabled == on) {
        return;
    }
    d->previewEnabled = on;
    if (d->running) {
        gst_element_set_state(d->running->pipeline.get(),
                              on ? GST_STATE_PLAYING : GST_STATE_PAUSED);
        if (on) {
            d->watchdog.start(d->noFrameTimeoutMs);
        } else {
            d->watchdog.stop();
        }
    } else if (d->connected) {
        if (on) {
            d->reconnectTimer.start(0);
        } else {
            d->reconnectTimer.stop();
        }
    }
}

void CameraPreview::setPreviewRateMs(int milliseconds) {
    d->rateMs = std::max(1, milliseconds);
    if (d->running && d->running->rate) {
        g_object_set(d->running->rate.get(), "max-rate", maxFpsForInterval(d->rateMs), nullptr);
    }
}

void CameraPreview::setScalingEnabled(bool on) {
    if (d->scaling == on) {
        return;
    }
    d->scaling = on;
    d->applyOutputShape();
}

void CameraPreview::copyShownPixels(std::uint8_t* image, int width, int height,
                                    std::ptrdiff_t bytesPerRow, int x, int y) const {
    if (image == nullptr || width <= 0 || height <= 0) {
        return;
    }
    const QImage& shown = d->shown;
    // Window columns [firstColumn, endColumn) land inside the image.
    const int firstColumn = std::max(0, -x);
    const int endColumn = std::min(shown.width(), width - x);
    const int firstRow = std::max(0, -y);
    const int endRow = std::min(shown.height(), height - y);
    if (firstColumn >= endColumn || firstRow >= endRow) {
        return;
    }
    const auto bytes = static_cast<std::size_t>(endColumn - firstColumn) * 3;
    for (int row = firstRow; row < endRow; ++row) {
        std::uint8_t* target = image + static_cast<std::ptrdiff_t>(row + y) * bytesPerRow +
                               static_cast<std::ptrdiff_t>(firstColumn + x) * 3;
        std::memcpy(target, shown.constScanLine(row) + static_cast<std::ptrdiff_t>(firstColumn) * 3,
                    bytes);
    }
}

const QImage& CameraPreview::shownImage() const { return d->shown; }

QString CameraPreview::lastError() const { return d->lastError; }

bool CameraPreview::isStreaming() const { return d->streaming; }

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
    painter.drawImage(event->rect(), d->shown, event->rect());
}

void CameraPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize size = event->size().expandedTo(QSize(1, 1));
    if (size == d->shown.size()) {
        return;
    }
    d->shown = QImage(size, QImage::Format_BGR888);
    d->shown.fill(Qt::black);
    d->showingBlack = true;
    d->sinceLastShown.invalidate();
    if (d->scaling) {
        d->applyOutputShape();
    }
    emit shownImageChanged();
}

}  // namespace capture
