// A connect's questions off the UI thread: a description built, a camera found.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/source_lookup.h"

#include "capture/pipeline_session.h"
#include "common/background.h"

namespace capture {

QFuture<DescriptionPipeline> buildDescriptionInBackground(const SourceDescription& description,
                                                          const OutputShape& shape,
                                                          std::int64_t frameIntervalNs,
                                                          JudgeOutput judge) {
    // The closure owns copies of what it needs, as the caller's references may be gone when it
    // runs. The copied description shares its kept bin with the original. It is `mutable` so that
    // `judge` can be moved on.
    return common::inBackground([source = description, shape, interval = frameIntervalNs,
                                 judge = std::move(judge)]() mutable {
        // Declared first, so it lives through both the take and the build and outlasts `bin`.
        const PipelineWork work;
        DescriptionPipeline result;
        std::optional<SourceBin> bin = source.take(&result.error);
        // When take() gives nothing it has already filled `result.error`, and the pipeline stays
        // empty.
        if (bin) {
            result.pipeline = buildPreviewPipeline(std::move(*bin), shape, interval, &result.error,
                                                   std::move(judge));
        }
        return result;
    });
}

QFuture<Attempts> findV4l2CameraInBackground(int index, bool plainOnly, int wantedFps) {
    return common::inBackground(
        [index, plainOnly, wantedFps] { return v4l2CameraAttempts(index, plainOnly, wantedFps); });
}

}  // namespace capture
