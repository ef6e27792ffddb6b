// Which pipelines are tried, in order, for a camera or a source.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/source_attempts.h"

#include "capture/camera_list.h"
#include "capture/capture_log.h"
#include "capture/failure_words.h"
#include "capture/source_identity.h"

namespace capture {

namespace {

// Fills only `error`; the attempts and the identity stay empty, so a caller finds the reason
// beside the empty list.
Attempts noCamera(Failure error) { return Attempts{{}, std::move(error), {}}; }

// No camera `index`: a failure of `kind` that names it, and `count`.
Attempts noCamera(FailureKind kind, int index, std::optional<std::size_t> count = {}) {
    QStringList args{QString::number(index)};
    if (count) args << QString::number(*count);
    return noCamera(Failure{kind, args});
}

}  // namespace

Attempts v4l2CameraAttempts(int index, bool plainOnly, int wantedFps) {
    if (index < 0) {
        return noCamera(FailureKind::CameraNumberNegative, index);
    }
    // The cameras are listed afresh on each call, so `index` counts among those present now and
    // can mean another camera after a replug.
    const std::vector<CameraDevice> cameras = enumerateCameraDevices();
    if (cameras.empty()) {
        return noCamera(FailureKind::NoCaptureDevice, index);
    }
    // Valid indices run from 0 to size - 1: with 2 cameras, index 2 fails here, with "2" and "2"
    // as the failure's arguments. The cast is sound because a negative index has already returned.
    if (static_cast<std::size_t>(index) >= cameras.size()) {
        return noCamera(FailureKind::OnlyCamerasFound, index, cameras.size());
    }
    const CameraDevice& camera = cameras[static_cast<std::size_t>(index)];
    Attempts result;
    result.identity = camera.identity;
    // Two cases leave out this attempt: `plainOnly`, and a camera for which chooseCameraMode()
    // finds no mode. The plain attempt below is then the only one.
    if (!plainOnly) {
        if (const auto mode = chooseCameraMode(camera.caps.get(), wantedFps)) {
            result.attempts.push_back({PreviewSource{camera.info.devicePath, mode, {}}, true});
        }
    }
    result.attempts.push_back({PreviewSource{camera.info.devicePath, std::nullopt, {}}, false});
    return result;
}

Attempts pipeWireCameraAttempts(const SharedCameraListing& listing, int index, QString* identity,
                                int wantedFps, ModeSize atLeast) {
    const auto attemptFor = [wantedFps, atLeast](const SharedCamera& camera) {
        PreviewSource source;
        source.pipeWireTarget = camera.target();
        if (!camera.modes.isEmpty()) {
            const gst::CapsPtr caps{gst_caps_from_string(camera.modes.toUtf8().constData())};
            source.mode = chooseCameraMode(caps.get(), wantedFps, atLeast);
            if (source.mode)
                qCDebug(lcCapture) << "shared camera: asking first for" << source.mode->caps;
        }
        // One attempt only, with `usesCameraMode` false even when `source.mode` is set, so here
        // that flag does not tell whether a mode is asked for. The result's identity carries the
        // "pipewire:" prefix, while the caller's `identity` stays without it.
        return Attempts{{Attempt{source, false}}, {}, pipeWireIdentity(camera.identity())};
    };
    // A known identity decides alone: `index` is not looked at, not even when the node is gone, so
    // another camera never takes its place.
    if (!identity->isEmpty()) {
        if (const auto camera = findSharedCamera(listing.cameras, *identity)) {
            return attemptFor(*camera);
        }
        // A problem with the listing itself is told in preference to a lost camera, as the node
        // may be missing only because of it.
        return noCamera(
            listing.problem.value_or(Failure{FailureKind::PipeWireLostCamera, {*identity}}));
    }
    if (index < 0) {
        return noCamera(FailureKind::CameraNumberNegative, index);
    }
    if (listing.cameras.empty()) {
        if (!listing.problem) return noCamera(FailureKind::PipeWireOffersNoCamera, index);
        return noCamera(Failure{FailureKind::NoSharedCamera,
                                {QString::number(index)},
                                inEnglish(*listing.problem),
                                {}});
    }
    if (static_cast<std::size_t>(index) >= listing.cameras.size()) {
        return noCamera(FailureKind::PipeWireOffersOnly, index, listing.cameras.size());
    }
    // `identity` is written only once a camera is found. After a failure it is still empty, so the
    // next call goes by `index` again.
    const SharedCamera& camera = listing.cameras[static_cast<std::size_t>(index)];
    *identity = camera.identity();
    qCDebug(lcCapture) << "shared camera" << index << "is" << *identity;
    return attemptFor(camera);
}

}  // namespace capture
