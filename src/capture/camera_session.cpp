// The camera session's public calls: its settings, its start, suspend and
// resume, and the frames and pictures it hands out. What they set in motion
// is in camera_session_state.cpp.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/camera_session.h"

#include "capture/camera_session_p.h"
#include "capture/capture_log.h"
#include "capture/failure_words.h"
#include "capture/source_identity.h"

#include <algorithm>
#include <utility>

namespace capture {

// Records settings and turns public calls into events for Private, which owns the timers, the
// lookups and the pipeline. Setters store their value for later connects, and some also pass it to
// the pipeline that exists now. startConnecting() and setSuspended() prepare the flags first and
// then call handle(), because the event acts on them. Timers and finished background lookups come
// back through the connections made here, on this object's thread; the timers are single-shot, so
// each further wait has to be started anew.
CameraSession::CameraSession(QObject* parent)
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

CameraSession::~CameraSession() {
    d->stopTimers();
    d->releaseSession();
}

void CameraSession::setSourceDescription(const SourceDescription& description) {
    d->description = description;
    // A description's identity is known at once, while a camera's stays empty until one is found.
    d->identity = description.isEmpty() ? QString() : descriptionIdentity(description.bytes());
}

void CameraSession::setSharedCamera(bool on) {
    // With a description set its identity stays, since the description takes precedence over
    // either kind of camera.
    if (d->description.isEmpty()) d->identity.clear();
    d->shared = on;
    d->sharedIdentity.clear();
}

bool CameraSession::usesSharedCamera() const { return d->takesSharedCamera(); }

void CameraSession::setOutputShape(const OutputShape& shape) {
    d->shape = shape;
    if (d->session) d->session->setOutputShape(shape);
}

void CameraSession::setFrameIntervalMs(int milliseconds) {
    // At least 1 ms, so zero or a negative value can't make an empty interval. The reconnect
    // interval below may be 0, which means trying again without a pause.
    d->frameIntervalMs = std::max(1, milliseconds);
    if (d->session) d->session->setFrameIntervalNs(d->frameIntervalNs());
}

void CameraSession::setReconnectIntervalMs(int milliseconds) {
    d->reconnectIntervalMs = std::max(0, milliseconds);
}

void CameraSession::setNoFrameTimeoutMs(int milliseconds) {
    d->noFrameTimeoutMs = std::max(1, milliseconds);
}

void CameraSession::setConnectTimeoutMs(int milliseconds) {
    d->connectTimeoutMs = std::max(1, milliseconds);
}

void CameraSession::setWaitForSlowSource(bool on) { d->waitForSlowSource = on; }

void CameraSession::setFrameNotes(bool on) {
    d->frameNotes = on;
    // Before streaming the value is only stored, so turning notes off can't silence the first
    // frame of a connection.
    if (d->session && d->state == ConnectionState::Streaming) d->session->setFrameNotes(on);
}

void CameraSession::setRunning(bool on) {
    if (d->running == on) return;
    d->running = on;
    d->stallRule.forgetLastFrame();  // a pause is no gap between frames
    // Only a streaming source is paused or resumed at once. In other states, apart from a retry on
    // turning on, just the flag changes.
    if (d->state == ConnectionState::Streaming && d->session) {
        d->session->setTargetState(on ? GST_STATE_PLAYING : GST_STATE_PAUSED);
        if (on) {
            // The stall timer runs only while frames are expected; left on during a pause, it
            // would report a healthy source as lost.
            d->armStall();
        } else {
            d->stallTimer.stop();
        }
    } else if (d->state == ConnectionState::Retrying && on) {
        // Replaces what is left of the reconnect wait: the retry comes on the next pass of the
        // event loop, not from within this call.
        d->retryTimer.start(0);
    }
}

void CameraSession::startConnecting(int index) {
    d->cameraIndex = index;
    d->sharedIdentity.clear();
    // A new connect starts with a clean slate: what earlier failures taught about retrying or the
    // kind of pipeline doesn't carry over to a camera that may be a different one. `announcing`
    // marks that an outcome is owed.
    d->keepTrying = false;
    d->failuresInARow = 0;
    d->cameraNeedsPlainPipeline = false;
    d->announcing = true;
    d->setStreaming(false);
    d->handle(ConnectionEvent::Connect);
}

void CameraSession::setSuspended(bool on) {
    if (on == (d->state == ConnectionState::Suspended)) return;
    if (on) {
        qCDebug(lcCapture) << "suspended: source released";
        // A connect still owed its outcome is made again on resuming.
        d->resumeConnects = d->keepTrying || d->announcing;
        if (d->connecting()) d->lastError = Failure{FailureKind::ReleasedEarly};
        d->handle(ConnectionEvent::Suspend);
        return;
    }
    qCDebug(lcCapture) << "resumed";
    // As at the start, but a source that is gone now is waited for.
    d->handle(ConnectionEvent::Resume);
}

bool CameraSession::isRunning() const { return d->running; }

bool CameraSession::isSuspended() const { return d->state == ConnectionState::Suspended; }

bool CameraSession::isStreaming() const { return d->streaming; }

QString CameraSession::lastError() const {
    return d->lastError ? inEnglish(*d->lastError) : QString();
}

std::optional<Failure> CameraSession::lastFailure() const { return d->lastError; }

gst::SamplePtr CameraSession::takeFrame() { return d->takeFrame(); }

void CameraSession::setJudgePictures(std::shared_ptr<common::LatestPicture> pictures) {
    // The same mailbox again changes nothing, which spares a needless rebuild.
    if (d->judgePictures == pictures) return;
    // The tap first, so that the old mailbox, emptied, stays so.
    d->judgeTap->setPictures(pictures);
    // Must run while `judgePictures` still names the old mailbox; after the assignment it would
    // refer to the new one.
    d->clearJudgePictures();
    d->judgePictures = std::move(pictures);
    d->rebuild();
}

QImage CameraSession::judgePicture() const {
    // The mailbox may still hold a picture when video has stopped, so streaming is checked first
    // and a null image returned.
    return d->streaming && d->judgePictures ? d->judgePictures->latest().picture : QImage();
}

QString CameraSession::sourceIdentity() const { return d->identity; }

}  // namespace capture
