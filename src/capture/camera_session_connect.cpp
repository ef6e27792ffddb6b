// A connect of the camera session: its questions asked off the UI
// thread, the answers that are still awaited, the attempts, the pipeline
// started, the connect timeout.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/camera_session_p.h"
#include "capture/capture_log.h"
#include "capture/judge_branch.h"

#include <algorithm>

namespace capture {

namespace {

constexpr int kSharedModeFps = 30;

}  // namespace

// What a pipeline built now feeds the judge's pictures into.
JudgeOutput CameraSession::Private::judgeOutput() const { return {judgeTap, identity}; }

// Looking: asks for the pipeline. Everything that may take long happens
// on another thread, one question at a time: a retry while the last one
// is still unanswered waits for that answer. The connect timeout covers
// the wait.
void CameraSession::Private::begin() {
    stallRule.reset();
    cameraMissing = false;
    connectDeadline = QDeadlineTimer(connectTimeoutMs);
    connectTimer.start(connectTimeoutMs);
    if (!description.isEmpty()) {
        if (!descriptionBuild.isRunning()) {
            descriptionBuild.setFuture(
                buildDescriptionInBackground(description, shape, frameIntervalNs(), judgeOutput()));
        }
    } else if (takesSharedCamera()) {
        if (!pipeWireLookup.isRunning()) pipeWireLookup.setFuture(listSharedCamerasInBackground());
    } else if (!v4l2Lookup.isRunning()) {
        v4l2Lookup.setFuture(findV4l2CameraInBackground(cameraIndex, cameraNeedsPlainPipeline,
                                                        1000 / frameIntervalMs));
    }
}

// True when an answer from another thread is the one a connect waits
// for; false for one that comes after its connect gave up or moved on.
template <typename Answer>
bool CameraSession::Private::awaited(const QFutureWatcher<Answer>& watcher) const {
    return watcher.future().isFinished() && watcher.future().resultCount() > 0 &&
           state == State::Looking;
}

void CameraSession::Private::onDescriptionBuilt() {
    if (!awaited(descriptionBuild)) return;
    DescriptionPipeline built = descriptionBuild.future().takeResult();
    if (!built.pipeline) return handle(Event::Failed, built.error);
    attempts.clear();
    attemptIndex = 0;
    startSession(std::move(*built.pipeline));
}

void CameraSession::Private::onV4l2LookupFinished() {
    if (!awaited(v4l2Lookup)) return;
    Attempts found = v4l2Lookup.future().takeResult();
    cameraMissing = found.attempts.empty();
    tryAttempts(std::move(found));
}

void CameraSession::Private::onPipeWireLookupFinished() {
    if (awaited(pipeWireLookup)) {
        // The mode asked for is the node's for every program that reads it
        // (a video call that joins later too), so it is one a call can use
        // as well: at least the face judge's largest picture, at 30 a
        // second; still far cheaper than a camera's HD or 4K default.
        Attempts found =
            pipeWireCameraAttempts(pipeWireLookup.future().result(), cameraIndex, &sharedIdentity,
                                   std::max(kSharedModeFps, 1000 / frameIntervalMs),
                                   ModeSize{kJudgePictureMaxWidth, kJudgePictureMaxHeight});
        cameraMissing = found.attempts.empty();
        tryAttempts(std::move(found));
    }
}

void CameraSession::Private::tryAttempts(Attempts found) {
    if (!found.identity.isEmpty()) identity = found.identity;
    attempts = std::move(found.attempts);
    if (attempts.empty()) return handle(Event::Failed, found.error);
    startAttempt(0);
}

void CameraSession::Private::startAttempt(std::size_t index) {
    attemptIndex = index;
    std::optional<Failure> error;
    std::optional<PreviewPipeline> built = buildPreviewPipeline(
        attempts[index].source, shape, frameIntervalNs(), &error, judgeOutput());
    if (!built) return handle(Event::Failed, error);
    qCDebug(lcCapture) << "connecting, attempt" << index + 1 << "of" << attempts.size();
    startSession(std::move(*built));
}

void CameraSession::Private::startSession(PreviewPipeline pipeline) {
    handle(Event::PipelineReady);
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

void CameraSession::Private::onConnectTimeout() {
    if (!connecting()) return;
    if (waitsForSlowSource()) {
        qCDebug(lcCapture) << "no video within" << connectTimeoutMs << "ms; waiting on";
        emit q->waitingForSlowSource();
        return;
    }
    const bool looking = state == State::Looking;
    const FailureKind kind = looking && pipeWireLookup.isRunning() ? FailureKind::PipeWireNoAnswer
                             : looking && v4l2Lookup.isRunning()   ? FailureKind::CamerasNoAnswer
                                                                   : FailureKind::NoVideoArrived;
    handle(Event::Failed, Failure{kind, {QString::number(connectTimeoutMs)}});
}

void CameraSession::Private::onFailed(const PipelineFailure& failure) {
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

}  // namespace capture
