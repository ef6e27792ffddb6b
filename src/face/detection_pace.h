#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// How often and at what size the face worker detects: few enough detections
// to stay under 5 % of one core, on a picture just large enough for the face.

#include <chrono>
#include <optional>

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

// The shortest time from one detection to the next (2.5 a second), and the
// share of the time a detection may take. While calibrating both are raised
// for the few seconds of it, so 20 detections take about 5 s.
inline constexpr std::chrono::milliseconds kDetectionInterval{400};
inline constexpr double kBusyShare = 0.04;
inline constexpr std::chrono::milliseconds kCalibrationInterval{250};
inline constexpr double kCalibrationBusyShare = 0.25;

// How long the worker waits, after its rest, for a picture newer than those
// that came during it, before it judges the one there is (a still picture):
// about the time between two pictures of the judge's branch. Not while
// calibrating, whose pace is the faster one.
inline constexpr std::chrono::milliseconds kNewPicturePatience{250};

// How long to rest after a detection that kept the thread busy for `busy`:
// long enough that detections take at most the busy share of the time, and
// at least what fills the interval.
std::chrono::milliseconds restAfter(std::chrono::microseconds busy, bool calibrating);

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
