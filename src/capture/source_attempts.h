#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Which pipelines to try for a camera: a V4L2 camera in the mode chosen for
// it, then in any mode it likes; a PipeWire camera by its node, found again
// by its name after it went away.

#include "capture/camera_mode.h"
#include "capture/preview_pipeline.h"
#include "capture/shared_cameras.h"

#include <QString>

#include <optional>
#include <vector>

namespace capture {

// One way of building the pipeline for a camera.
struct Attempt {
    PreviewSource source;
    bool usesCameraMode = false;  // asks the camera for a mode of our choice
};

// The ways to try, in order; none, and why, when there is no such camera.
struct Attempts {
    std::vector<Attempt> attempts;
    std::optional<Failure> error;
    QString identity;  // of the camera tried (source_identity.h)
};

// V4L2 camera `index` among the cameras there are now: in the mode chosen
// for a preview of `wantedFps` (unless `plainOnly`: that mode would not
// negotiate before), then in whatever mode it likes. Opens the camera
// nodes to ask what they offer: for a thread other than the UI thread.
Attempts v4l2CameraAttempts(int index, bool plainOnly, int wantedFps);

// The PipeWire camera to connect, from what PipeWire offers now: camera
// `index` while `identity` is empty (and `identity` is then set to its
// node's name), else the node with that identity, wherever it is listed.
// The node is asked first for its cheapest mode for a preview of
// `wantedFps` that gives at least `atLeast` (camera_mode.h), then for
// whatever it gives (another program may have fixed its mode).
Attempts pipeWireCameraAttempts(const SharedCameraListing& listing, int index, QString* identity,
                                int wantedFps, ModeSize atLeast);

}  // namespace capture
