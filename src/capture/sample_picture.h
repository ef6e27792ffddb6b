#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Turns a frame from the preview pipeline's appsink into the picture a
// preview window shows.

#include "capture/gst_handles.h"
#include "capture/shown_frame.h"

namespace capture {

class SamplePicture {
public:
    // Shows the sample's frame (32-bit RGB, rows as GStreamer lays them
    // out) in `shown`. True when the picture shown changed; false for a
    // frame that looks exactly like the one shown, or one that cannot be
    // read.
    bool present(GstSample* sample, ShownFrame& shown);

private:
    // The caps of the last frame, and what they say; caps stay the same
    // object from frame to frame, so they are parsed once.
    gst::CapsPtr caps;
    GstVideoInfo info{};
};

}  // namespace capture
