// Which pipelines are tried, in order, for a camera or a source.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/source_attempts.h"

#include "capture/camera_list.h"
#include "capture/capture_log.h"
#include "capture/source_identity.h"

namespace capture {

namespace {

Attempts noCamera(const QString& error) { return Attempts{{}, error, {}}; }

}  // namespace

Attempts v4l2CameraAttempts(int index, bool plainOnly, int wantedFps) {
    if (index < 0) {
        return noCamera(QStringLiteral("no camera %1: camera numbers start at 0").arg(index));
    }
    const std::vector<CameraDevice> cameras = enumerateCameraDevices();
    if (cameras.empty()) {
        return noCamera(
            QStringLiteral("no camera %1: no video capture device was found").arg(index));
    }
    if (static_cast<std::size_t>(index) >= cameras.size()) {
        return noCamera(
            QStringLiteral("no camera %1: only %2 found").arg(index).arg(cameras.size()));
    }
    const CameraDevice& camera = cameras[static_cast<std::size_t>(index)];
    Attempts result;
    result.identity = camera.identity;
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
        return Attempts{{Attempt{source, false}}, {}, pipeWireIdentity(camera.identity())};
    };
    if (!identity->isEmpty()) {
        if (const auto camera = findSharedCamera(listing.cameras, *identity)) {
            return attemptFor(*camera);
        }
        return noCamera(
            !listing.problem.isEmpty()
                ? listing.problem
                : QStringLiteral("PipeWire no longer offers the camera %1").arg(*identity));
    }
    if (index < 0) {
        return noCamera(QStringLiteral("no camera %1: camera numbers start at 0").arg(index));
    }
    if (listing.cameras.empty()) {
        return noCamera(QStringLiteral("no camera %1: %2")
                            .arg(index)
                            .arg(listing.problem.isEmpty()
                                     ? QStringLiteral("PipeWire offers no camera")
                                     : listing.problem));
    }
    if (static_cast<std::size_t>(index) >= listing.cameras.size()) {
        return noCamera(QStringLiteral("no camera %1: PipeWire offers only %2")
                            .arg(index)
                            .arg(listing.cameras.size()));
    }
    const SharedCamera& camera = listing.cameras[static_cast<std::size_t>(index)];
    *identity = camera.identity();
    qCDebug(lcCapture) << "shared camera" << index << "is" << *identity;
    return attemptFor(camera);
}

}  // namespace capture
