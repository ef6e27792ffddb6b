// dlib's frontal face detector over some levels of its picture pyramid.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/module/hog_levels.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace face {

namespace {

using Pyramid = dlib::pyramid_down<6>;
// Has to agree with Pyramid: pyramid_down<6> shrinks a picture to 5/6 at each level, so a box
// found one level further down is 6/5 as wide in the picture.
constexpr double kPyramidStep = 6.0 / 5.0;

}  // namespace

// Solves box = firstBox * 1.2^l for l, rounding up for the smallest box and down for the largest.
// With a first box of 80 pixels and limits of 100 and 150, the levels come to 1.22 and 4.15, so
// first is 2 and count is 3: levels 2, 3 and 4, whose widest boxes are about 115, 138 and 166.
HogLevels::Range HogLevels::levelsFor(const dlib::frontal_face_detector& detector, double smallest,
                                      double largest) {
    // The boxes level l finds are step^l times the first level's, which
    // are from about 0.9 of the widest to the widest, by their place (whole
    // pixels, hence the tolerance).
    const auto& scanner = detector.get_scanner();
    const auto cell = static_cast<int>(scanner.get_cell_size());
    const unsigned long windowWidth = scanner.get_fhog_window_width();
    const unsigned long windowHeight = scanner.get_fhog_window_height();
    const double firstBox = static_cast<double>(
        scanner.get_feature_extractor()
            .feats_to_image(
                dlib::centered_rect(dlib::point(0, 0), windowWidth - 2 * scanner.get_padding(),
                                    windowHeight - 2 * scanner.get_padding()),
                cell, static_cast<int>(windowHeight), static_cast<int>(windowWidth))
            .width());
    // Counted in levels, not pixels: 0.05 of a level is about 0.9 % of a box's width.
    constexpr double kTolerance = 0.05;
    constexpr double kNarrowest = 0.88;
    const auto levelOf = [&](double box) {
        return std::log(box / firstBox) / std::log(kPyramidStep);
    };
    Range range;
    // A width of zero would make the logarithm below meaningless.
    if (!(firstBox > 0)) return range;
    // For a box just above the first one the rounded value is still 0, so the cast gets no
    // negative number.
    if (smallest > firstBox) {
        range.first = static_cast<unsigned long>(std::ceil(levelOf(smallest) - kTolerance));
    }
    if (largest > 0) {
        const double last = std::floor(levelOf(largest / kNarrowest) + kTolerance);
        // Either the first level's boxes are already too wide, or both limits fall between two
        // levels. This needs its own mark, because a count of 0 means every level from first on.
        if (last < 0 || last < static_cast<double>(range.first)) return {range.first, kNoLevels};
        if (last < 64) range.count = static_cast<unsigned long>(last) + 1 - range.first;
    }
    return range;
}

std::vector<dlib::rectangle> HogLevels::operator()(const dlib::frontal_face_detector& detector,
                                                   const Image& image, Range range) {
    const auto& scanner = detector.get_scanner();
    const auto& extractor = scanner.get_feature_extractor();
    const unsigned long cell = scanner.get_cell_size();
    const unsigned long windowWidth = scanner.get_fhog_window_width();
    const unsigned long windowHeight = scanner.get_fhog_window_height();
    const unsigned long boxWidth = windowWidth - 2 * scanner.get_padding();
    const unsigned long boxHeight = windowHeight - 2 * scanner.get_padding();
    Pyramid pyramid;

    // As many levels as the scanner makes for this picture.
    unsigned long levels = 0;
    dlib::rectangle rect = dlib::get_rect(image);
    // Counts at least one level, however small the picture.
    do {
        rect = pyramid.rect_down(rect);
        ++levels;
    } while (rect.width() >= scanner.get_min_pyramid_layer_width() &&
             rect.height() >= scanner.get_min_pyramid_layer_height() &&
             levels < scanner.get_max_pyramid_levels());
    if (range.count == kNoLevels) return {};
    // A first level beyond the pyramid is cut to its end, which leaves an empty span; end never
    // falls below first, so the unsigned difference cannot wrap.
    const unsigned long first = std::min(range.first, levels);
    const unsigned long end = range.count == 0 ? levels : std::min(levels, first + range.count);

    // Each level made from the one before, as the scanner makes it; the
    // features of the levels asked for.
    features.set_max_size(end - first);
    features.set_size(end - first);
    // Levels before first are still built, since later ones are shrunk from them, but their
    // features are not computed.
    for (unsigned long l = 0; l < end; ++l) {
        const Image& source = l == 0 ? image : level;
        if (l >= first) {
            extractor(source, features[l - first], static_cast<int>(cell),
                      static_cast<int>(windowHeight), static_cast<int>(windowWidth));
        }
        if (l + 1 < end) {
            // Written to a second image because the source may be level itself; the swap makes it
            // the next round's source.
            pyramid(source, next);
            dlib::swap(level, next);
        }
    }

    // Each of the detector's filters over those levels, its boxes best
    // first, then all of them best first, a box dropped where it overlaps
    // one kept: as object_detector does.
    std::vector<dlib::rect_detection> found;
    std::vector<std::pair<double, dlib::rectangle>> boxes;
    for (unsigned long d = 0; d < detector.num_detectors(); ++d) {
        const auto& weights = detector.get_processed_w(d);
        // The filter's threshold is stored just behind its weights.
        const double threshold = weights.w(scanner.get_num_dimensions());
        boxes.clear();
        for (unsigned long l = first; l < end; ++l) {
            const dlib::rectangle area = dlib::impl::apply_filters_to_fhog(
                weights.get_detect_argument(), features[l - first], saliency);
            for (long r = area.top(); r <= area.bottom(); ++r) {
                for (long c = area.left(); c <= area.right(); ++c) {
                    if (saliency[r][c] < threshold) continue;
                    dlib::rectangle box = extractor.feats_to_image(
                        dlib::centered_rect(dlib::point(c, r), boxWidth, boxHeight),
                        static_cast<int>(cell), static_cast<int>(windowHeight),
                        static_cast<int>(windowWidth));
                    // Scaled up by the level's number in the whole pyramid, not its index in
                    // features.
                    box = pyramid.rect_up(box, l);
                    boxes.emplace_back(saliency[r][c], box);
                }
            }
        }
        // Reverse iterators turn the ascending comparison into highest score first.
        std::sort(boxes.rbegin(), boxes.rend(), dlib::impl::compare_pair_rect);
        for (const auto& [score, box] : boxes) {
            // Taking off each filter's own threshold makes scores of different filters comparable.
            found.push_back(dlib::rect_detection{score - threshold, d, box});
        }
    }
    if (detector.num_detectors() > 1) std::sort(found.rbegin(), found.rend());
    std::vector<dlib::rectangle> faces;
    // Candidates are tested only against boxes kept, so one overlapping merely a dropped box
    // survives.
    for (const dlib::rect_detection& candidate : found) {
        if (dlib::overlaps_any_box(detector.get_overlap_tester(), faces, candidate.rect)) continue;
        faces.push_back(candidate.rect);
    }
    return faces;
}

}  // namespace face
