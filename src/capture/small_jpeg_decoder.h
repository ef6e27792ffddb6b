#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Our JPEG decoder: a picture larger than what the preview and the face
// judge need is decoded at a half, a quarter or an eighth of its size by
// libjpeg-turbo's reduced inverse DCT (TurboJPEG), which skips most of the
// work of a full-size decode; only the entropy decoding of every byte
// stays. It gives 32-bit RGB as the preview's pictures are laid out, so the
// preview's converter only scales.
//
// What is needed is told through a DecodeNeed shared with the pipeline's
// owner, read at every picture: the preview's output size (or its own size
// when unscaled) and whether the face judge takes pictures (up to 640 x 480).

#include <gst/gst.h>

#include <atomic>
#include <memory>

namespace capture {

class JudgeTap;

// What the consumers of the decoded pictures need; shared between the
// decoder (streaming thread) and the pipeline's owner (UI thread).
class DecodeNeed {
public:
    explicit DecodeNeed(std::shared_ptr<JudgeTap> judge = {});
    // The preview's output: `width` x `height` when scaled, else the
    // source's own size.
    void setPreview(bool scaled, int width, int height);

    // The reduction (1, 2, 4 or 8) a `width` x `height` picture can be
    // decoded at now.
    int reductionFor(int width, int height) const;

private:
    std::shared_ptr<JudgeTap> judge;
    std::atomic<bool> previewScaled{true};
    std::atomic<int> previewWidth{162};
    std::atomic<int> previewHeight{122};
};

// The largest reduction (1, 2, 4 or 8; a side of n pixels becomes n/r,
// rounded up) that still gives a picture that covers `previewWidth` x
// `previewHeight` in both sides (no side of the preview enlarged), and,
// when `judgeWidth` is above 0, that the face judge would fit into
// `judgeWidth` x `judgeHeight` at the same size as the full picture.
// `previewWidth` 0: the preview shows the full size.
int jpegReduction(int width, int height, int previewWidth, int previewHeight, int judgeWidth,
                  int judgeHeight);

// A new decoder element (floating reference); null when TurboJPEG cannot
// be started.
GstElement* makeSmallJpegDecoder(std::shared_ptr<DecodeNeed> need);

}  // namespace capture
