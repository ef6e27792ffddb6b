#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Calibration: the face's size at which the person sits well (its eye
// distance, and its eye-to-mouth distance), the medians of a number of
// detections, or the true reason none could be taken.

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "face/face_size.h"
#include "face/person_print.h"

namespace face {

// 20 detections, however long a busy machine takes for them, up to 30 s
// (about 8 s on a quiet one).
inline constexpr int kCalibrationDetections = 20;
inline constexpr std::chrono::seconds kCalibrationTime{30};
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

// Why a calibration found no steady face (calibration_outcome.h words it).
enum class CalibrationFailure {
    TooBusy,   // too few detections in kCalibrationTime
    NoFace,    // a face in none of them
    FewFaces,  // a face in fewer than kCalibrationMinimumFaces
    Moved,     // the face's size varied by more than kCalibrationMaximumSpread
};

struct CalibrationResult {
    // The median eye distance in pixels, empty when there was no steady face.
    std::optional<double> eyeDistance;
    // The median eye-to-mouth size in pixels (FaceSize::down), empty when it
    // was not steady (the eye distance alone is then the reference).
    std::optional<double> eyeToMouth;
    // The median head size in pixels (FaceSize::head), empty when it was not
    // steady (across and down are then the reference).
    std::optional<double> headSize;
    // Who was calibrated: the medians of the prints of the faces measured;
    // empty when none was given.
    std::optional<PersonPrint> person;
    // Why there was none; empty on success.
    std::optional<CalibrationFailure> failure;
    int detections = 0;  // detections made
    int faces = 0;       // of them, with a face
    double spread = 0;   // of the faces' sizes across, a share of their median
};

// sizes: one entry per detection, empty where it found no face.
// outOfTime: the collector's bound passed before kCalibrationDetections
// were made.
CalibrationResult calibrate(std::span<const std::optional<FaceSize>> sizes, bool outOfTime = false);

// Gathers the detections of one calibration: finished after
// kCalibrationDetections detections, or at `bound` (kCalibrationTime) with
// fewer.
class CalibrationCollector {
public:
    using Clock = std::chrono::steady_clock;
    explicit CalibrationCollector(Clock::time_point start,
                                  std::chrono::seconds bound = kCalibrationTime)
        : startTime(start), bound(bound) {}

    // One detection: the size of the face it found and that face's print.
    void add(std::optional<FaceSize> size, std::optional<PersonPrint> print = std::nullopt);
    int gathered() const { return static_cast<int>(detections.size()); }
    bool finished(Clock::time_point now) const;
    // At `now`, when finished.
    CalibrationResult result(Clock::time_point now) const;

private:
    Clock::time_point startTime;
    std::chrono::seconds bound;
    std::vector<std::optional<FaceSize>> detections;
    std::vector<PersonPrint> prints;
};

}  // namespace face
