#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The decoding stage of a preview pipeline: decodebin, stopped at raw
// video, JPEG and PNG; a rate limit on the stream it finds; our own picture
// decoder for JPEG and PNG after that limit (JPEG decoded at the smallest
// size that serves, small_jpeg_decoder.h); and a guard against frames too
// large to hold.
//
//   [source] ! decodebin ! [rate limit] ! [our JPEG decoder | pngdec] ! [convert]
//
// The rate limit sits before the picture decoder, so surplus JPEG and PNG
// pictures are never decoded; streams that need every frame (H.264 and the
// like) are decoded inside decodebin and limited after it.

#include "capture/failure.h"
#include "capture/frame_rate_limiter.h"
#include "capture/gst_handles.h"
#include "capture/small_jpeg_decoder.h"

#include <QString>

#include <memory>
#include <optional>

namespace capture {

// Application messages the stage posts on the pipeline's bus: the source
// turned out to give no video at all; or its frames are too large to take
// (frame_size_limit.h).
inline constexpr const char* kNoVideoMessage = "sitback-no-video";

// Adds decodebin to `pipeline` and makes it feed its first video stream
// into `convert` (already in the pipeline), limited by `limiter`; JPEG is
// decoded as small as `need` allows. Returns
// decodebin, owned by the pipeline, for the source to link to; null, with
// the failure in `error`, when a plugin is missing.
GstElement* addDecodeChain(GstBin* pipeline, GstElement* convert,
                           std::shared_ptr<FrameRateLimiter> limiter,
                           std::shared_ptr<DecodeNeed> need, std::optional<Failure>* error);

}  // namespace capture
