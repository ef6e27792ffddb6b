#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What the tick asks of a judge, whichever it is: where the newest picture
// goes, and one verdict on it.

#include <QImage>
#include <QString>

#include <optional>

#include "analysis/bgr_image_view.h"
#include "analysis/distance.h"
#include "capture/camera_preview.h"

namespace judges {

// One tick's outcome of a judge.
struct Verdict {
    // None: a skin count right on a bound, or no face in view.
    std::optional<analysis::DistanceState> state;
    // The warning is due (the face judge's is held while calibrating).
    bool tooClose = false;
    // The main window's title.
    QString title;
    // The picture under the preview (Judge::picture()) is new.
    bool pictureChanged = false;
};

class Judge {
public:
    virtual ~Judge() = default;

    // Where the tick copies the preview's newest picture, and which of the
    // preview's pictures that holds.
    virtual analysis::BgrImageView framePicture() = 0;
    virtual capture::CameraPreview::FrameMark& frameMark() = 0;

    // The verdict on the picture just copied (`newPicture`), or the one
    // before, which is not judged again.
    virtual Verdict judge(bool newPicture) = 0;

    // Shown under the preview; null: nothing yet.
    virtual const QImage& picture() const = 0;
    // The picture turns black (no video, watching off); false when it
    // already was or there is none.
    virtual bool blank() = 0;
};

inline analysis::BgrImageView viewOf(QImage& image) {
    return {image.bits(), image.width(), image.height(), image.bytesPerLine()};
}

}  // namespace judges
