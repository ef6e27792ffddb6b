#pragma once

// Calibration: the eye distance at which the person sits well, taken as the
// median of the detections of a few seconds, or the reason none could be.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace face {

// About 20 detections within at most 10 s.
inline constexpr int kCalibrationDetections = 20;
inline constexpr std::chrono::seconds kCalibrationTime{10};
// Fewer detections with a face than this is no steady face: the median of a
// handful says little, and a face that is found in less than half of the
// pictures is turned away or half out of view.
inline constexpr int kCalibrationMinimumFaces = 10;
// The middle 80 % of the eye distances (10th to 90th percentile) must lie
// within this share of their median. The detector itself scatters by about
// 3 % (90th percentile of its error); the appropriate band spans about 20 %
// of the distance, so a calibration that moved more than half of it would
// be no reference at all.
inline constexpr double kCalibrationMaximumSpread = 0.10;

struct CalibrationResult {
    // The median eye distance in pixels, empty when there was no steady face.
    std::optional<double> eyeDistance;
    // Why there was none, in words that say what to do; empty on success.
    std::string failure;
    int detections = 0;  // detections made
    int faces = 0;       // of them, with a face
};

// eyeDistances: one entry per detection, empty where it found no face.
CalibrationResult calibrate(std::span<const std::optional<double>> eyeDistances);

// Why a calibration on `pictures` pictures (fewer than
// kCalibrationMinimumFaces) cannot be made: the source sends too few.
std::string tooFewPicturesText(int pictures);

// Gathers the detections of one calibration: finished after
// kCalibrationDetections detections or kCalibrationTime, whichever comes first.
class CalibrationCollector {
public:
    using Clock = std::chrono::steady_clock;
    explicit CalibrationCollector(Clock::time_point start) : startTime(start) {}

    void add(std::optional<double> eyeDistance) { detections.push_back(eyeDistance); }
    int gathered() const { return static_cast<int>(detections.size()); }
    bool finished(Clock::time_point now) const;
    CalibrationResult result() const { return calibrate(detections); }

private:
    Clock::time_point startTime;
    std::vector<std::optional<double>> detections;
};

}  // namespace face
