#pragma once

// The face judge's own output of a preview pipeline: a second branch after
// the decoding stage that hands a few pictures a second, at most 640 x 480
// in the source's aspect ratio, as 24-bit RGB, to a slot the UI thread reads
// without waiting. A pipeline built without it is exactly the preview's.
//
//   decoding ! tee ! videoconvertscale ! ... (the preview's tail)
//              tee ! queue (leaky, one picture) ! [rate limit] !
//                    videoconvertscale ! capsfilter (RGB, <= 640 x 480) ! appsink

#include "capture/gst_handles.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace capture {

// The largest judge picture: the face detector works at 320 x 240, and at
// 640 x 480 when the face is small.
inline constexpr int kJudgePictureMaxWidth = 640;
inline constexpr int kJudgePictureMaxHeight = 480;
// At most one judge picture every 250 ms: the face judge detects two to four
// times a second.
inline constexpr std::int64_t kJudgePictureIntervalNs = 250'000'000;

// The newest judge picture, handed from the streaming thread to the UI
// thread. The lock is held only to swap an implicitly shared picture.
class JudgePictures {
public:
    void store(const QImage& picture);
    // Null while there is none.
    QImage latest() const;
    void clear();

private:
    mutable std::mutex mutex;
    QImage picture;
};

// Adds the judge's branch and the tee to `pipeline`: returns the tee, owned
// by the pipeline, for the decoding stage to feed; it passes every picture
// on to `previewEntry` (already in the pipeline) too. Null, with the reason
// in `error`, when a plugin is missing.
GstElement* addJudgeBranch(GstBin* pipeline, GstElement* previewEntry,
                           std::shared_ptr<JudgePictures> pictures, QString* error);

// A frame of the judge's appsink (RGB, rows as GStreamer lays them out) as
// a picture of its own; null when it cannot be read.
QImage judgePictureOf(GstSample* sample);

}  // namespace capture
