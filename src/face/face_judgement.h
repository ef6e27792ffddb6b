#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The face judge's verdict: the distance ratio of the last detections turned
// into a distance state, its status text and the main window's title.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/distance.h"
#include "face/face_size.h"

namespace face {

// Status shown while no face is in view; never a warning.
inline constexpr std::string_view kNoFaceText = "얼굴 없음";
// No face, and the picture too dark to show one (or the middle of it far
// darker than a bright background): the light is what to fix. Never a
// warning either.
inline constexpr std::string_view kTooDarkText = "너무 어두움";
// Before the first detection: the module and model are still loading.
inline constexpr std::string_view kPreparingText = "준비 중";

// The ratio r = calibrated eye distance / current eye distance: 1 at the
// calibrated distance, below 1 nearer, above 1 farther.
//
// The skin judge finds a calibrated count of 3750 appropriate between 3000
// and 4500. A face's pixel count grows with its area, so with the square of
// its eye distance d: count / 3750 = (d / d_cal)^2 = 1 / r^2. Hence
//   count > 4500 (too close)  <=>  r < sqrt(3750 / 4500) = 0.9129
//   count < 3000 (too far)    <=>  r > sqrt(3750 / 3000) = 1.1180
// (sqrt(3000/3750) = 0.894 and sqrt(4500/3750) = 1.095 are the same bounds
// for d / d_cal, the inverse of r.)
inline constexpr double kTooCloseBelow = 0.91287092917527690;  // sqrt(3750 / 4500)
inline constexpr double kTooFarAbove = 1.11803398874989485;    // sqrt(3750 / 3000)
// A state, once taken, is left only when r has moved this far back past its
// bound, so a face sitting on a bound does not flicker between two states.
inline constexpr double kHysteresis = 0.02;

struct FaceJudgement {
    // Empty when no face is in view.
    std::optional<double> ratio;
    std::optional<analysis::DistanceState> state;
    // One of the three status texts of the skin judge, kNoFaceText,
    // kTooDarkText or kPreparingText.
    std::string_view statusText = kNoFaceText;
    // "<r in percent> % // 상태 : <status text>", "- // 상태 : 얼굴 없음" without a face.
    std::string title = formatFaceCaption(std::nullopt, kNoFaceText);

    bool tooClose() const { return state == analysis::DistanceState::TooClose; }

    // No state, with `text` (kNoFaceText, kTooDarkText, kPreparingText).
    static FaceJudgement without(std::string_view text);
    // `state` without a ratio to show (a face that grew out of the frame).
    static FaceJudgement held(analysis::DistanceState state);

    // r in percent, rounded to the nearest whole percent, halves away from
    // zero (137.5 % -> 138 %). Near a bound the percent alone does not tell the
    // state: 91 % may read too close (r = 0.912) or appropriate (r = 0.914).
    static long ratioPercent(double ratio);
    static std::string formatFaceCaption(std::optional<double> ratio, std::string_view statusText);
};

// The state of a ratio on its own, without hysteresis: too close below
// kTooCloseBelow, too far above kTooFarAbove, appropriate in between
// (both bounds included).
analysis::DistanceState stateOfRatio(double ratio);

// The ratio of one detection: the reference's size over the face's. The
// head's size when both measured it, which the head's pose leaves where it
// was; else across and, when both are measured, down, the nearer of the two.
// Empty when the face has no usable size.
std::optional<double> ratioOf(const FaceSize& reference, const FaceSize& face);

// Judges the detections one by one. Each detection gives the size of the
// face it found, or nothing. The last three detections are kept: when at
// least half of them found no face the verdict is "no face"; otherwise the
// ratio is the median of the ratios of those that found one (the mean of
// two, or the one alone just after the start), so one stray detection
// neither moves the distance nor hides the face.
class FaceDistanceJudge {
public:
    // reference: the face's size, in pixels of the pictures judged, at
    // which the person sits at the good distance (across > 0; down 0: not
    // calibrated, judged across alone).
    explicit FaceDistanceJudge(FaceSize reference);

    // A new reference starts afresh: the kept detections are dropped.
    void setReference(FaceSize reference);
    double reference() const { return referenceSize.across; }
    FaceSize referenceFaceSize() const { return referenceSize; }

    // Adds one detection and returns the verdict after it.
    const FaceJudgement& add(std::optional<FaceSize> face);
    const FaceJudgement& current() const { return latest; }

private:
    std::optional<double> medianRatio() const;
    analysis::DistanceState nextState(double ratio) const;

    FaceSize referenceSize;
    std::array<std::optional<double>, 3> recent{};  // ratios
    int kept = 0;                                   // detections kept, up to 3
    int nextSlot = 0;                               // slot the next one goes to
    FaceJudgement latest;
};

}  // namespace face
