#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What a connect asks off the UI thread before it has a pipeline to start:
// the user's description built into a pipeline, the ways to connect a V4L2
// camera (PipeWire's cameras: listSharedCamerasInBackground()). Each answer
// comes as a future, for a QFutureWatcher on the UI thread.

#include "capture/judge_branch.h"
#include "capture/preview_pipeline.h"
#include "capture/source_attempts.h"
#include "capture/source_description.h"

#include <QFuture>
#include <QString>

#include <cstdint>
#include <optional>

namespace capture {

// The user's description, parsed and built into a pipeline; or why it
// could not be.
struct DescriptionPipeline {
    std::optional<PreviewPipeline> pipeline;
    std::optional<Failure> error;
};

QFuture<DescriptionPipeline> buildDescriptionInBackground(const SourceDescription& description,
                                                          const OutputShape& shape,
                                                          std::int64_t frameIntervalNs,
                                                          JudgeOutput judge);

// v4l2CameraAttempts() on another thread.
QFuture<Attempts> findV4l2CameraInBackground(int index, bool plainOnly, int wantedFps);

}  // namespace capture
