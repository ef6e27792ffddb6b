#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The face judge's own output of a preview pipeline: a second branch after
// the decoding stage that hands a few pictures a second, at most 640 x 480
// in the source's aspect ratio, as 24-bit RGB, into a latest-picture mailbox
// (common/latest_picture.h), from the streaming thread straight to whoever
// waits on it. A pipeline built without it is exactly the preview's.
//
//   decoding ! tee ! videoconvertscale ! ... (the preview's tail)
//              tee ! [wanted, rate limit] queue (leaky, one picture) !
//                    videoconvertscale ! capsfilter (RGB, <= 640 x 480) ! appsink

#include "capture/failure.h"
#include "capture/gst_handles.h"
#include "common/latest_picture.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace capture {

// The largest judge picture: the face detector works at 320 x 240, and at
// 640 x 480 when the face is small.
inline constexpr int kJudgePictureMaxWidth = 640;
inline constexpr int kJudgePictureMaxHeight = 480;
// Judge pictures only when the face judge waits for one (up to about six
// a second while the verdict may change, under two while it holds), and
// never more than one every 50 ms: below the preview's 100 ms, so that none
// of the preview's pictures is missed for being a little early.
inline constexpr std::int64_t kJudgePictureIntervalNs = 50'000'000;

// Where a judge branch's pictures go, switched while its pipeline runs:
// into the mailbox its owner gives (the face worker waits on it) while the
// face judge is in use; nowhere while it is not, every picture then dropped
// at the branch's entrance before any work is done on it.
class JudgeTap {
public:
    void setPictures(std::shared_ptr<common::LatestPicture> pictures);
    // Null: none wanted.
    std::shared_ptr<common::LatestPicture> pictures() const;

private:
    mutable std::mutex mutex;
    std::shared_ptr<common::LatestPicture> target;
};

// Where a judge branch puts its pictures, and the source they are of,
// stamped on each (source_identity.h).
struct JudgeOutput {
    std::shared_ptr<JudgeTap> tap;
    QString source;
};

// Adds the judge's branch and the tee to `pipeline`: returns the tee, owned
// by the pipeline, for the decoding stage to feed; it passes every picture
// on to `previewEntry` (already in the pipeline) too. Null, with the
// failure in `error`, when a plugin is missing.
GstElement* addJudgeBranch(GstBin* pipeline, GstElement* previewEntry, JudgeOutput output,
                           std::optional<Failure>* error);

// A frame of the judge's appsink (RGB, rows as GStreamer lays them out) as
// a picture of its own; null when it cannot be read.
QImage judgePictureOf(GstSample* sample);

}  // namespace capture
