#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// How often and at what size the face worker detects: often while the
// verdict may change, seldom while it holds, on a picture just large enough
// for the face.

#include <chrono>
#include <optional>

#include "face/face_judgement.h"

namespace face {

// The two picture widths detection runs at: 320 (about 15 ms of CPU for a
// 320 x 240 picture) and 640 (about 40 ms) when the face is small. HOG's
// window misses faces whose eyes are under about 27 px apart.
inline constexpr int kSmallDetectionWidth = 320;
inline constexpr int kLargeDetectionWidth = 640;
// A face whose eyes are closer than a tenth of the picture's width (32 px at
// 320 wide, 5 px above what HOG still finds) is looked for at 640.
inline constexpr double kSmallFaceShare = 0.10;
// Back to 320 only above this, so a face on the bound does not alternate.
inline constexpr double kLargeFaceShare = 0.115;
// A face this large found at 640 stays there: it is near, perhaps larger
// than the picture, and at 320 it is found only inside a border, if at all.
inline constexpr double kNearFaceShare = 0.25;

// How much the next detection is needed, from what the last one found.
enum class DetectionNeed {
    Steady,     // the verdict holds, away from the bounds
    NearBound,  // the verdict holds, its ratio near a bound
    Changing,   // the verdict changed, or the last detection alone disagrees
};
// Near a bound: the ratio within this of kTooCloseBelow or kTooFarAbove.
inline constexpr double kNearBound = 0.05;

// `before` and `after`: the verdict before and after the last detection;
// `found`: that detection's own ratio (empty: no face).
DetectionNeed detectionNeed(const FaceJudgement& before, const FaceJudgement& after,
                            std::optional<double> found);

// The shortest time from one detection to the next and the share of the
// time detections may take: paced by need, so that a face coming too close
// is seen within a few tenths of a second while a steady scene costs little.
// While calibrating the pace is raised for the few seconds of it, so 20
// detections take about 5 s.
struct DetectionPace {
    std::chrono::milliseconds interval;
    double busyShare;
};
inline constexpr DetectionPace kSteadyPace{std::chrono::milliseconds(550), 0.04};
inline constexpr DetectionPace kNearBoundPace{std::chrono::milliseconds(300), 0.06};
inline constexpr DetectionPace kChangingPace{std::chrono::milliseconds(100), 0.15};
inline constexpr DetectionPace kCalibrationPace{std::chrono::milliseconds(250), 0.25};

DetectionPace paceFor(DetectionNeed need, bool calibrating);

// How long to rest after a detection that kept the thread busy for `busy`:
// long enough that detections take at most the pace's busy share of the
// time, and at least what fills its interval.
std::chrono::milliseconds restAfter(std::chrono::microseconds busy, DetectionPace pace);

// How long the worker waits, after its rest, for a picture newer than those
// that came during it, before it judges the one there is (a still picture):
// about the time between two pictures of the judge's branch. Not while
// calibrating, whose pace is the faster one.
inline constexpr std::chrono::milliseconds kNewPicturePatience{250};

enum class DetectionSize { Small, Large };

// The size of the next detection, given the size of the last and the eye
// distance it found as a share of its picture's width (empty: no face).
// A small face is looked for at 640, a mid-size one found at 640 again at
// 320; otherwise the size that found the face is kept. With no face at all
// the sizes take turns, so a face too small for 320 is still found.
DetectionSize nextDetectionSize(DetectionSize last, std::optional<double> eyeDistanceShare);

// The width to detect at, for a picture frameWidth wide: never enlarged.
int detectionWidth(DetectionSize size, int frameWidth);

}  // namespace face
