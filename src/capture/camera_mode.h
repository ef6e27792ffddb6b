#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Which of a camera's modes to ask for.

#include <QString>

#include <gst/gst.h>

#include <optional>

namespace capture {

// A fixed capture mode to ask a camera for, as a caps string such as
// "video/x-raw,format=YUY2,width=320,height=240,framerate=15/1".
struct CameraMode {
    QString caps;
    bool jpeg = false;  // image/jpeg: needs decoding

    bool operator==(const CameraMode&) const = default;
};

// The least picture a mode must give, and the size to come near.
struct ModeSize {
    int width = 320;
    int height = 240;
};

// Picks the cheapest mode of a camera that still serves a preview of
// `wantedFps` frames a second: a frame rate of at least `wantedFps` (the
// lowest such), a 4:3 size near 320x240 (at most 640x480 when there is
// one), uncompressed before MJPEG at the same size. Nothing when the caps
// offer no raw or MJPEG video.
//
// With `atLeast` larger than 320x240 (the face judge's 640x480), the
// smallest mode of at least that size, near it; a smaller one only when
// the camera has none so large.
std::optional<CameraMode> chooseCameraMode(const GstCaps* deviceCaps, int wantedFps,
                                           ModeSize atLeast = {});

}  // namespace capture
