#pragma once

// Builds the pipeline behind a preview: the source (a V4L2 camera node, a
// PipeWire camera node, or the user's launch description parsed alone into
// a bin of its own), then our own chain made element by element:
//
//   source ! decodebin (stops at raw video, JPEG or PNG)
//          ! [rate limit] ! [jpegdec | pngdec] ! videoconvertscale
//          ! capsfilter (32-bit RGB, window-sized) ! appsink
//
// The rate limit sits before the picture decoder, so surplus JPEG and PNG
// pictures are never decoded; streams that need every frame (H.264 and the
// like) are decoded inside decodebin and limited after it. Nothing here
// changes a state: the caller starts and stops the pipeline.

#include "capture/camera_mode.h"
#include "capture/frame_rate_limiter.h"
#include "capture/gst_handles.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace capture {

// Where the pictures come from: a launch description; else a PipeWire
// node, taken in whatever format it gives (raw or JPEG); else a V4L2 node
// in a given mode (any mode it likes when none).
struct PreviewSource {
    QString description;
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
    // While set, the appsink posts kFrameMessage for each new frame.
    std::shared_ptr<std::atomic<bool>> frameNotes = std::make_shared<std::atomic<bool>>(true);
};

// Name of the application message the appsink posts on the pipeline's bus
// for each new frame (while frameNotes is set), and of the one posted when
// the source turns out to give no video at all.
inline constexpr const char* kFrameMessage = "sitback-frame";
inline constexpr const char* kNoVideoMessage = "sitback-no-video";

// Builds, without starting it, the pipeline for `source`. Nothing, with the
// reason in `error`, when it cannot be built.
std::optional<PreviewPipeline> buildPreviewPipeline(const PreviewSource& source,
                                                    const OutputShape& shape,
                                                    std::int64_t frameIntervalNs, QString* error);

// Empty when the launch description can serve as a source (it parses, and
// it has a video output or an element that will add one); otherwise a
// one-line reason. Nothing is started.
QString checkSourceDescription(const QString& description);

}  // namespace capture
