#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// dlib's frontal face detector run over some levels of its picture pyramid
// alone: the pyramid built as the detector builds it, the features and the
// filters of those levels only, the boxes found there kept as the detector
// keeps them. Faces of a size range for a fraction of the whole search.
// Part of the face module; links dlib.

#include <dlib/image_processing/frontal_face_detector.h>

#include <vector>

namespace face {

class HogLevels {
public:
    using Image = dlib::array2d<dlib::rgb_pixel>;

    // The range of pyramid levels whose faces have boxes from `smallest`
    // to `largest` pixels wide (each level's 5/6 of the one before, its
    // boxes 6/5 as wide; 0: no bound), for `detector`.
    static constexpr unsigned long kNoLevels = static_cast<unsigned long>(-1);
    struct Range {
        unsigned long first = 0;
        unsigned long count = 0;  // 0: to the last level; kNoLevels: none
    };
    static Range levelsFor(const dlib::frontal_face_detector& detector, double smallest,
                           double largest);

    // The faces found in `range` of the levels of `image`'s pyramid, as
    // detector(image) finds them there: the whole range gives its faces.
    std::vector<dlib::rectangle> operator()(const dlib::frontal_face_detector& detector,
                                            const Image& image, Range range);

private:
    // Reused between detections.
    Image level, next;
    dlib::array<dlib::array<dlib::array2d<float>>> features;
    dlib::array2d<float> saliency;
};

}  // namespace face
