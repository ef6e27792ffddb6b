#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The 68-point landmark fit: dlib's shape predictor model (a cascade of
// regression tree forests) read from its file and run as dlib runs it, to
// the same points, with each forest's trees and leaves packed in one block
// and the leaves chosen fetched ahead of their sums. A fit spends most of its
// time waiting for memory: it picks one leaf from each of 7500 trees, spread
// over 70 MB. Part of the face module; links dlib.

#include <dlib/array2d.h>
#include <dlib/image_processing/full_object_detection.h>
#include <dlib/matrix.h>
#include <dlib/pixel.h>

#include <cstdint>
#include <istream>
#include <vector>

namespace face {

class LandmarkFit {
public:
    using Image = dlib::array2d<dlib::rgb_pixel>;

    // Reads a model as dlib serialises its shape_predictor; throws
    // dlib::serialization_error for a damaged or inconsistent one.
    void load(std::istream& in);

    unsigned long parts() const { return static_cast<unsigned long>(initial.size() / 2); }

    // The landmarks of the face in `box`: the points dlib's shape_predictor
    // gives for the same model, picture and box.
    dlib::full_object_detection operator()(const Image& image, const dlib::rectangle& box) const;

private:
    struct Split {
        std::uint32_t first;   // feature pixels compared
        std::uint32_t second;  //
        float threshold;
    };
    // One level of the cascade: the pixels it reads, relative to the mean
    // shape, and its trees, each of `splitsPerTree` splits and one leaf more.
    struct Forest {
        std::vector<unsigned long> anchors;
        std::vector<dlib::vector<float, 2>> deltas;
        std::uint32_t trees = 0;
        std::uint32_t splitsPerTree = 0;
        std::vector<Split> splits;  // tree after tree, each in dlib's node order
        std::vector<float> leaves;  // tree after tree, leaf after leaf, a shape each
    };

    dlib::matrix<float, 0, 1> initial;
    std::vector<Forest> forests;
};

}  // namespace face
