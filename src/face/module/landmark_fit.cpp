// The 68-point landmark fit: dlib's shape predictor model, packed and run.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/module/landmark_fit.h"

#include <dlib/image_processing/shape_predictor.h>

#include <string>

namespace face {

namespace {

// How many trees ahead of its sum a leaf is fetched: enough to keep the
// memory busy, few enough that the leaves stay in the nearest cache.
constexpr std::uint32_t kFetchAhead = 16;
// The step between prefetches over one leaf. A leaf for 68 points is 136 floats, or 544 bytes, so
// fetch() asks for nine lines, at 0, 64 and so on up to 512. A prefetch is only a hint: a wrong
// step here changes the speed, not the points.
constexpr std::size_t kCacheLine = 64;

[[noreturn]] void refuse(const std::string& what) {
    throw dlib::serialization_error("the landmark model's " + what);
}

}  // namespace

// The reads follow the order of the serialised stream: version, mean shape, trees, anchors,
// deltas. The mean shape has to come before the trees because its size is what the leaves and the
// anchors are checked against. A throw leaves the members as far as they were filled.
void LandmarkFit::load(std::istream& in) {
    int version = 0;
    dlib::deserialize(version, in);
    if (version != 1) refuse("version is " + std::to_string(version) + ", not 1");
    dlib::deserialize(initial, in);
    // The shape holds x and y in turn, so its size is twice the number of points: 136 values for
    // 68.
    if (initial.size() == 0 || initial.size() % 2 != 0) refuse("mean shape has no points");
    const auto shapeSize = static_cast<std::size_t>(initial.size());

    // std::vector<std::vector<regression_tree>>, as dlib writes it, taken
    // one tree at a time into the packed forests.
    unsigned long levels = 0;
    dlib::deserialize(levels, in);
    // Replaces the forests of an earlier load, since the loops below append to their vectors.
    forests.assign(levels, Forest{});
    dlib::impl::regression_tree tree;
    for (Forest& forest : forests) {
        unsigned long trees = 0;
        dlib::deserialize(trees, in);
        forest.trees = static_cast<std::uint32_t>(trees);
        for (unsigned long t = 0; t < trees; ++t) {
            // Unqualified, so that argument-dependent lookup finds the overload belonging to
            // dlib::impl.
            deserialize(tree, in);
            // The first tree sets the size every other tree of its forest must have, and with it
            // the room reserved.
            if (t == 0) {
                forest.splitsPerTree = static_cast<std::uint32_t>(tree.splits.size());
                forest.splits.reserve(trees * tree.splits.size());
                forest.leaves.reserve(trees * tree.leaf_values.size() * shapeSize);
            }
            // The fit finds a tree by multiplying its number by a fixed stride, so all trees of a
            // forest need equal sizes. Its walk ends at a node of at most 2 * splits, so one leaf
            // more than splits keeps the leaf index in range.
            if (tree.splits.size() != forest.splitsPerTree ||
                tree.leaf_values.size() != tree.splits.size() + 1) {
                refuse("trees are not all full and of one depth");
            }
            for (const dlib::impl::split_feature& split : tree.splits) {
                forest.splits.push_back({static_cast<std::uint32_t>(split.idx1),
                                         static_cast<std::uint32_t>(split.idx2), split.thresh});
            }
            for (const dlib::matrix<float, 0, 1>& leaf : tree.leaf_values) {
                // Leaves are packed without their lengths; one of another size would shift all
                // that follow.
                if (static_cast<std::size_t>(leaf.size()) != shapeSize) {
                    refuse("leaves are not of its shape's size");
                }
                forest.leaves.insert(forest.leaves.end(), leaf.begin(), leaf.end());
            }
        }
    }
    std::vector<std::vector<unsigned long>> anchors;
    std::vector<std::vector<dlib::vector<float, 2>>> deltas;
    dlib::deserialize(anchors, in);
    dlib::deserialize(deltas, in);
    if (anchors.size() != forests.size() || deltas.size() != forests.size()) {
        refuse("pixel lists do not match its cascade");
    }
    for (std::size_t level = 0; level < forests.size(); ++level) {
        Forest& forest = forests[level];
        forest.anchors = std::move(anchors[level]);
        forest.deltas = std::move(deltas[level]);
        if (forest.anchors.size() != forest.deltas.size()) refuse("pixel lists do not match");
        // Anchors and split indices are checked once here because the fit uses them as indices
        // without testing them again.
        for (unsigned long anchor : forest.anchors) {
            if (anchor >= parts()) refuse("pixels are anchored to points it does not have");
        }
        for (const Split& split : forest.splits) {
            if (split.first >= forest.deltas.size() || split.second >= forest.deltas.size()) {
                refuse("trees compare pixels it does not read");
            }
        }
    }
}

// Starts from the mean shape; each level reads pixels placed by the shape so far and adds one leaf
// per tree to it, so the levels must run in order. The loaded model is only read: the shape and
// the buffers are local to the call.
dlib::full_object_detection LandmarkFit::operator()(const Image& image,
                                                    const dlib::rectangle& box) const {
    const auto shapeSize = static_cast<std::size_t>(initial.size());
    dlib::matrix<float, 0, 1> shape = initial;
    std::vector<float> pixels;
    std::vector<const float*> chosen;
    for (const Forest& forest : forests) {
        dlib::impl::extract_feature_pixel_values(image, box, shape, initial, forest.anchors,
                                                 forest.deltas, pixels);
        // Every tree of a level reads the same pixels: its leaf is known
        // before any is added, so the leaves are fetched ahead. They are
        // added in the trees' order, as dlib adds them: the same sums.
        chosen.resize(forest.trees);
        const std::size_t leavesPerTree = forest.splitsPerTree + 1;
        for (std::uint32_t t = 0; t < forest.trees; ++t) {
            const Split* splits = forest.splits.data() + std::size_t{t} * forest.splitsPerTree;
            // The splits form a binary heap, with the leaves numbered on after them. With 15
            // splits, going left each time visits 0, 1, 3, 7 and stops at 15, which is leaf 0;
            // going right visits 0, 2, 6, 14 and stops at 30, leaf 15.
            std::uint32_t node = 0;
            while (node < forest.splitsPerTree) {
                const Split& split = splits[node];
                node = pixels[split.first] - pixels[split.second] > split.threshold ? 2 * node + 1
                                                                                    : 2 * node + 2;
            }
            // For tree 2 with 15 splits, node 18 and 136 values a leaf, the offset is (2 * 16 + 3)
            // * 136 = 4760 floats.
            chosen[t] =
                forest.leaves.data() +
                (std::size_t{t} * leavesPerTree + (node - forest.splitsPerTree)) * shapeSize;
        }
        const auto fetch = [&](std::uint32_t t) {
            const char* leaf = reinterpret_cast<const char*>(chosen[t]);
            for (std::size_t at = 0; at < shapeSize * sizeof(float); at += kCacheLine) {
                __builtin_prefetch(leaf + at);
            }
        };
        // The first leaves have no earlier sum to be fetched from, so they are fetched before the
        // loop.
        for (std::uint32_t t = 0; t < std::min(kFetchAhead, forest.trees); ++t) fetch(t);
        float* sums = &shape(0);
        for (std::uint32_t t = 0; t < forest.trees; ++t) {
            if (t + kFetchAhead < forest.trees) fetch(t + kFetchAhead);
            const float* leaf = chosen[t];
            for (std::size_t i = 0; i < shapeSize; ++i) sums[i] += leaf[i];
        }
    }
    // The shape is in coordinates relative to the box; this maps them back to the picture's
    // pixels.
    const dlib::point_transform_affine toImage = dlib::impl::unnormalizing_tform(box);
    std::vector<dlib::point> points(shapeSize / 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = toImage(dlib::impl::location(shape, static_cast<unsigned long>(i)));
    }
    return {box, points};
}

}  // namespace face
