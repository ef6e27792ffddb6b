// Connect, stall, retry and suspend: the camera session's connection to its
// source, moved through the states of connection_state.h; the public calls
// are in camera_session.cpp, a connect's steps in camera_session_connect.cpp.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/camera_session_p.h"
#include "capture/capture_log.h"
#include "capture/failure_words.h"

#include <utility>

namespace capture {

namespace {

// How long a retry waits for the previous pipeline to let go of its source.
constexpr int kReleasePollMs = 100;

}  // namespace

// Moves on by `event`, as the table says (connection_state.cpp), and
// does what the new state begins with. `reason`: why a connect failed
// or the source was lost.
void CameraSession::Private::handle(Event event, const std::optional<Failure>& reason) {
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
                lostOrFailed(reason.value_or(Failure{FailureKind::SourceFailed}));
            } else {
                stopTimers();
                releaseSession();
                clearJudgePictures();
            }
            if (to == State::Retrying) {
                const bool lost = event == Event::Failed || event == Event::Lost;
                if (!lost) {
                    retryTimer.start(0);
                } else if (!waitsForDevice()) {
                    retryTimer.start(nextRetryPauseMs());
                }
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

void CameraSession::Private::onFrameArrived() {
    if (state == State::Starting) {
        handle(Event::FirstFrame);
        return;
    }
    if (state == State::Streaming && running) noteFrame();
}

// A frame told of is taken at once, so that the stall rule sees it whether
// or not anybody shows it (a session with no view); takeFrame() hands it on.
void CameraSession::Private::noteFrame() {
    if (gst::SamplePtr sample = takeFromPipeline()) noted = std::move(sample);
    emit q->frameArrived();
}

// A source that keeps failing is tried less and less often; one that ran
// steadily before it was lost, soon again.
int CameraSession::Private::nextRetryPauseMs() {
    if (streamingSince.isValid() && streamingSince.elapsed() >= kSteadyStreamMs) {
        failuresInARow = 0;
    }
    streamingSince.invalidate();
    ++failuresInARow;
    const int pause = retryPauseMs(reconnectIntervalMs, failuresInARow);
    qCDebug(lcCapture) << "next retry in" << pause << "ms";
    return pause;
}

// Streaming, from the first frame of a connect.
void CameraSession::Private::beginStreaming() {
    connectTimer.stop();
    streamingSince.start();
    keepTrying = true;
    cameraNeedsPlainPipeline = attemptIndex > 0 && !attempts[attemptIndex].usesCameraMode;
    lastError.reset();
    qCDebug(lcCapture) << "session" << session->id() << "delivers video";
    // The first picture is shown at once, whoever asks for frames.
    // Later ones are taken as they are asked for, if so wished: no note
    // needed for each.
    noteFrame();
    session->setFrameNotes(frameNotes);
    setStreaming(true);
    if (running) {
        armStall();
    } else {
        session->setTargetState(GST_STATE_PAUSED);
    }
    announce(true);
}

// A still picture, whose one frame has passed the judge's branch already,
// played anew for the judge's pictures: the preview keeps it meanwhile.
// A running source needs nothing: the tap is switched as it runs.
void CameraSession::Private::rebuild() {
    if (state != State::Still || !judgePictures) return;
    qCDebug(lcCapture) << "playing the still picture again for the judge's pictures";
    handle(Event::Rebuild);
}

gst::SamplePtr CameraSession::Private::takeFrame() {
    if (!session || state != State::Streaming) return {};
    if (noted) return std::exchange(noted, {});
    return takeFromPipeline();
}

gst::SamplePtr CameraSession::Private::takeFromPipeline() {
    if (!session || state != State::Streaming) return {};
    gst::SamplePtr sample = session->takeSample();
    if (!sample) return {};
    stallRule.frameTaken(gst_sample_get_caps(sample.get()));
    sinceFrame.start();
    if (running && !stallTimer.isActive()) stallTimer.start(stallLimitMs());
    return sample;
}

void CameraSession::Private::onStall() {
    const qint64 quiet = sinceFrame.isValid() ? sinceFrame.elapsed() : stallLimitMs();
    if (quiet < stallLimitMs()) {
        stallTimer.start(static_cast<int>(stallLimitMs() - quiet));  // a frame came meanwhile
        qCDebug(lcCapture) << "video came within the stall limit of" << stallLimitMs() << "ms";
        return;
    }
    handle(Event::Lost, Failure{FailureKind::NoVideoFor, {QString::number(stallLimitMs())}});
}

void CameraSession::Private::onEnded() {
    if (state == State::Streaming && session->picturesSeen() == 1) {
        noteFrame();  // when it is still waiting to be asked for
        // One picture without a frame rate (0/1): a still picture. Keep
        // it; nothing needs to run for it.
        if (stallRule.framesHaveNoRate()) {
            qCDebug(lcCapture) << "session" << session->id() << "was a still picture";
            return handle(Event::StillPicture);
        }
    }
    fail(Failure{connecting() ? FailureKind::StreamEndedEarly : FailureKind::StreamEnded});
}

void CameraSession::Private::lostOrFailed(const Failure& reason) {
    qCDebug(lcCapture) << "source lost or failed:" << reason;
    stopTimers();
    releaseSession();
    clearJudgePictures();
    lastError = reason;
    emit q->lost();
    setStreaming(false);
}

// Retrying: the retry is due.
void CameraSession::Private::onRetry() {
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

// A missing V4L2 camera is waited for: no look, no pipeline, until a
// device is added. The monitor's first word brings one more look, for a
// camera added before it watched. A missing PipeWire camera is looked for
// as soon as PipeWire adds a node, and on the timer as well: its provider
// says nothing once its daemon has gone.
bool CameraSession::Private::waitsForDevice() {
    if (!cameraMissing) return false;
    const DeviceMonitor::Kind kind =
        takesSharedCamera() ? DeviceMonitor::Kind::SharedCameras : DeviceMonitor::Kind::Cameras;
    if (!deviceMonitor || deviceMonitor->kind() != kind) {
        deviceMonitor = std::make_unique<DeviceMonitor>(kind);
        DeviceMonitor* monitor = deviceMonitor.get();
        QObject::connect(monitor, &DeviceMonitor::watching, q, [this] { onDeviceAdded(); });
        QObject::connect(monitor, &DeviceMonitor::deviceAdded, q, [this] { onDeviceAdded(); });
        QObject::connect(monitor, &DeviceMonitor::unavailable, q, [this] {
            if (state == State::Retrying && cameraMissing && !retryTimer.isActive()) {
                retryTimer.start(nextRetryPauseMs());
            }
        });
    }
    if (kind == DeviceMonitor::Kind::SharedCameras ||
        deviceMonitor->stage() == DeviceMonitor::Stage::Unavailable) {
        return false;
    }
    qCDebug(lcCapture) << "waiting for a camera to be added";
    return true;
}

// Whatever the retry waits for (a camera not found, or one lost and not
// looked for yet), a device added is worth a look now.
void CameraSession::Private::onDeviceAdded() {
    if (state != State::Retrying) return;
    qCDebug(lcCapture) << "a device was added: looking for the camera";
    failuresInARow = 0;
    retryTimer.start(0);
}

void CameraSession::Private::announce(bool connected) {
    if (announcing) {
        announcing = false;
        emit q->connectFinished(connected);
    }
}

void CameraSession::Private::stopTimers() {
    for (QTimer* timer : {&beginTimer, &connectTimer, &stallTimer, &retryTimer}) timer->stop();
}

void CameraSession::Private::releaseSession() {
    if (session) {
        previousReleased = session->released();
        session.reset();
    }
    noted.reset();
    stallRule.forgetLastFrame();
}

void CameraSession::Private::clearJudgePictures() {
    if (judgePictures) judgePictures->clear();
}

void CameraSession::Private::setStreaming(bool on) {
    if (streaming != on) {
        streaming = on;
        emit q->streamingChanged(on);
    }
}

}  // namespace capture
