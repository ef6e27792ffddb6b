#pragma once

// How the preview pipelines are put together, and how their failures are
// told to the user. Pure functions over strings and caps, so they can be
// tested without a camera.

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

// Picks the cheapest mode of a camera that still serves a preview of
// `wantedFps` frames a second: a frame rate of at least `wantedFps` (the
// lowest such), a 4:3 size near 320x240 (at most 640x480 when there is
// one), uncompressed before MJPEG at the same size. Nothing when the caps
// offer no raw or MJPEG video.
std::optional<CameraMode> chooseCameraMode(const GstCaps* deviceCaps, int wantedFps);

// What the end of the pipeline delivers to the window.
struct OutputShape {
    int maxFps = 10;     // frames beyond this rate are dropped first thing
    bool scaled = true;  // stretched to width x height, else native size
    int width = 162;
    int height = 122;
};

// Caps for the final capsfilter: BGR, window-sized when scaled.
QString outputCaps(const OutputShape& shape);

// The frame rate cap for a preview rate given in milliseconds per frame.
int maxFpsForInterval(int milliseconds);

// Element names inside the pipelines built below.
inline constexpr const char* kRateElement = "capture_rate";
inline constexpr const char* kShapeElement = "capture_shape";
inline constexpr const char* kSinkElement = "capture_sink";

// Launch description for a V4L2 camera node. Without a mode, whatever the
// camera offers is decoded as needed.
QString cameraPipeline(const QString& devicePath, const std::optional<CameraMode>& mode,
                       const OutputShape& shape);

// Launch description for a caller's source description: whatever it
// produces is decoded, rate-limited, scaled and converted.
QString sourcePipeline(const QString& sourceDescription, const OutputShape& shape);

// Empty when `sourceDescription` builds into a preview pipeline; otherwise
// the parser's one-line complaint. Nothing is started.
QString checkSourceDescription(const QString& sourceDescription);

// One-line reason for a pipeline error, chosen by the error's domain and
// code (and, for data-flow errors, the flow return GStreamer attaches).
// `flowReturn` is GST_FLOW_OK when the error carries none.
QString describeError(GQuark domain, int code, const QString& message, GstFlowReturn flowReturn);

// Why a pipeline failed, in one line, and whether the format could not be
// agreed on (so a simpler pipeline may still work).
struct PipelineFailure {
    QString reason;
    bool negotiation = false;
};

// describeError and isNegotiationError for an error message from a pipeline
// bus, parsed once.
PipelineFailure failureFromErrorMessage(GstMessage* errorMessage);

// True for errors that mean the format could not be agreed on, so a
// simpler pipeline may still work.
bool isNegotiationError(GQuark domain, int code, GstFlowReturn flowReturn);

// Makes a string safe to use as a quoted property value in a launch
// description.
QString quotedForLaunch(const QString& value);

}  // namespace capture
