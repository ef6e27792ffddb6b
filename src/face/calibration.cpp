// Calibration: median face size of a number of detections, or why there is none.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/calibration.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace face {

namespace {
// The value at fraction q (0..1) of the sorted values, interpolated.
double quantile(const std::vector<double>& sorted, double q) {
    // The values must not be empty, or size() - 1 would wrap around. For 10 values and q = 0.9 the
    // position is 8.1: a tenth of the way from sorted[8] to sorted[9].
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    // Keeps q = 1 from reading past the last value.
    const auto above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (at - static_cast<double>(below));
}
}  // namespace

// The median of the values and their spread (10th to 90th percentile over
// the median); the values sorted.
std::pair<double, double> medianAndSpread(std::vector<double>& values) {
    // Sorts the caller's vector in place. With a median of 60 and percentiles of 58 and 62, the
    // spread is 4 / 60, about 0.067.
    std::sort(values.begin(), values.end());
    const double median = quantile(values, 0.5);
    return {median, (quantile(values, 0.9) - quantile(values, 0.1)) / median};
}

CalibrationResult calibrate(std::span<const std::optional<FaceSize>> sizes, bool outOfTime) {
    CalibrationResult result;
    result.detections = static_cast<int>(sizes.size());
    std::vector<double> across;
    std::vector<double> down;
    std::vector<double> head;
    for (const std::optional<FaceSize>& size : sizes) {
        // Without a usable size across, the whole detection counts as faceless, even if its other
        // sizes are good. NaN needs the isfinite test, since it would pass the comparison with
        // zero.
        if (!size || !std::isfinite(size->across) || size->across <= 0) continue;
        across.push_back(size->across);
        if (std::isfinite(size->down) && size->down > 0) down.push_back(size->down);
        if (std::isfinite(size->head) && size->head > 0) head.push_back(size->head);
    }
    result.faces = static_cast<int>(across.size());

    // Checked first, so that 6 detections without a face report the lack of time rather than
    // NoFace. With 10 or more, the faces are judged as usual.
    if (outOfTime && result.detections < kCalibrationMinimumFaces) {
        result.failure = CalibrationFailure::TooBusy;
        return result;
    }
    if (across.empty()) {
        result.failure = CalibrationFailure::NoFace;
        return result;
    }
    if (result.faces < kCalibrationMinimumFaces) {
        result.failure = CalibrationFailure::FewFaces;
        return result;
    }
    const auto [median, spread] = medianAndSpread(across);
    result.spread = spread;
    if (spread > kCalibrationMaximumSpread) {
        result.failure = CalibrationFailure::Moved;
        return result;
    }
    // Filled only past every failure check, so result() can take it as the sign of success.
    result.eyeDistance = median;
    // Down the face and the head only when measured as steadily as across.
    if (static_cast<int>(down.size()) * 2 > result.faces) {
        // With 20 faces at least 11 values are needed. Too few or too scattered ones leave the
        // field empty without failing the calibration.
        const auto [downMedian, downSpread] = medianAndSpread(down);
        if (downSpread <= kCalibrationMaximumSpread) result.eyeToMouth = downMedian;
    }
    if (static_cast<int>(head.size()) * 2 > result.faces) {
        const auto [headMedian, headSpread] = medianAndSpread(head);
        if (headSpread <= kCalibrationMaximumSpread) result.headSize = headMedian;
    }
    return result;
}

bool CalibrationCollector::finished(Clock::time_point now) const {
    return gathered() >= kCalibrationDetections || now - startTime >= bound;
}

void CalibrationCollector::add(std::optional<FaceSize> size, std::optional<PersonPrint> print) {
    // Faceless detections are kept too, since they count towards gathered().
    detections.push_back(size);
    if (size && print) prints.push_back(*print);
}

CalibrationResult CalibrationCollector::result(Clock::time_point now) const {
    // Reaching the full number of detections late is not running out of time.
    CalibrationResult result =
        calibrate(detections, gathered() < kCalibrationDetections && now - startTime >= bound);
    if (result.eyeDistance) result.person = medianPrint(prints);
    return result;
}

}  // namespace face
