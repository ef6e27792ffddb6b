// Calibration: median eye distance of a few seconds, or why there is none.
#include "face/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace face {

namespace {
// The value at fraction q (0..1) of the sorted values, interpolated.
double quantile(const std::vector<double>& sorted, double q) {
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const auto above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (at - static_cast<double>(below));
}
}  // namespace

CalibrationResult calibrate(std::span<const std::optional<double>> eyeDistances) {
    CalibrationResult result;
    result.detections = static_cast<int>(eyeDistances.size());
    std::vector<double> found;
    for (const std::optional<double>& d : eyeDistances) {
        if (d && std::isfinite(*d) && *d > 0) found.push_back(*d);
    }
    result.faces = static_cast<int>(found.size());

    if (found.empty()) {
        result.failure =
            "no face was seen: sit in front of the camera at a good distance, face it, and try "
            "again";
        return result;
    }
    if (result.detections < kCalibrationMinimumFaces) {
        result.failure = tooFewPicturesText(result.detections);
        return result;
    }
    if (result.faces < kCalibrationMinimumFaces) {
        result.failure = "a face was seen in only " + std::to_string(result.faces) + " of " +
                         std::to_string(result.detections) +
                         " pictures: keep your face in view, facing the camera, and try again";
        return result;
    }
    std::sort(found.begin(), found.end());
    const double median = quantile(found, 0.5);
    const double spread = (quantile(found, 0.9) - quantile(found, 0.1)) / median;
    if (spread > kCalibrationMaximumSpread) {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.0f %%", spread * 100.0);
        result.failure = std::string("the face moved too much (its size varied by ") + percent +
                         "): sit still at a good distance and try again";
        return result;
    }
    result.eyeDistance = median;
    return result;
}

std::string tooFewPicturesText(int pictures) {
    return "only " + std::to_string(pictures) + (pictures == 1 ? " picture" : " pictures") +
           " came from the camera while calibrating (it sends pictures too seldom, or one each "
           "time it is connected): calibrate on a camera or source that sends pictures steadily";
}

bool CalibrationCollector::finished(Clock::time_point now) const {
    return static_cast<int>(detections.size()) >= kCalibrationDetections ||
           now - startTime >= kCalibrationTime;
}

}  // namespace face
