#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Builds the pipeline behind a preview: the source (a V4L2 camera node, a
// PipeWire camera node, or the user's parsed description), the decoding
// stage (decode_chain.h), then our fixed tail:
//
//   source ! decoding ! videoconvertscale ! capsfilter (32-bit RGB,
//   window-sized) ! appsink
//
// With a judge tap given, a tee after the decoding stage feeds the face
// judge's branch as well (judge_branch.h).
//
// Nothing here changes a state: the caller starts and stops the pipeline.

#include "capture/camera_mode.h"
#include "capture/failure.h"
#include "capture/frame_rate_limiter.h"
#include "capture/gst_handles.h"
#include "capture/judge_branch.h"
#include "capture/small_jpeg_decoder.h"
#include "capture/source_description.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace capture {

// A camera: a PipeWire node, taken in whatever format it gives (raw or
// JPEG); else a V4L2 node in a given mode (any mode it likes when none).
struct PreviewSource {
    QString devicePath;
    std::optional<CameraMode> mode;
    QString pipeWireTarget;  // the node's serial or name
};

// What the appsink receives: 32-bit RGB as QImage::Format_RGB32 lays it out,
// window-sized when scaled, else at the source's own size.
struct OutputShape {
    bool scaled = true;
    int width = 162;
    int height = 122;
};

QString outputCaps(const OutputShape& shape);

// Makes `shapeFilter` (a capsfilter) ask for `shape`; also while running.
void applyOutputShape(GstElement* shapeFilter, const OutputShape& shape);

struct PreviewPipeline {
    gst::ElementPtr pipeline;
    gst::ElementPtr sink;   // the appsink
    gst::ElementPtr shape;  // the capsfilter that fixes the output
    std::shared_ptr<FrameRateLimiter> limiter;
    // How small the JPEG decoder may decode; follows the output shape.
    std::shared_ptr<DecodeNeed> decodeNeed;
    // Where the face judge's branch puts its pictures; null: there is none.
    std::shared_ptr<JudgeTap> judgeTap;
    // While set, the appsink posts kFrameMessage for each new frame.
    std::shared_ptr<std::atomic<bool>> frameNotes = std::make_shared<std::atomic<bool>>(true);
};

// Name of the application message the appsink posts on the pipeline's bus
// for each new frame (while frameNotes is set).
inline constexpr const char* kFrameMessage = "sitback-frame";

// Builds, without starting it, the pipeline for a camera, or for the user's
// parsed description. Nothing, with the failure in `error`, when it cannot
// be built. With `judge`'s tap, the face judge's branch goes in too and
// sends its pictures wherever the tap points.
std::optional<PreviewPipeline> buildPreviewPipeline(const PreviewSource& camera,
                                                    const OutputShape& shape,
                                                    std::int64_t frameIntervalNs,
                                                    std::optional<Failure>* error,
                                                    JudgeOutput judge = {});
std::optional<PreviewPipeline> buildPreviewPipeline(SourceBin source, const OutputShape& shape,
                                                    std::int64_t frameIntervalNs,
                                                    std::optional<Failure>* error,
                                                    JudgeOutput judge = {});

}  // namespace capture
