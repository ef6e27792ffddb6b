#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A face's size from its 68 landmarks, in two measures that fail in
// different ways: across the face (its eye distance) and down it (eyes to
// mouth), each the median of five distances, so bad points (glare on a lens
// moving the eye points, a smile widening the mouth, a chin cut by the
// frame) do not move it; and the head's size fitted whatever its pose.

#include "face/face_module_loader.h"

namespace face {

struct FaceSize {
    // Pixels, in the units of a frontal face's eye distance.
    double across = 0;
    // Pixels, in the units of a frontal face's eye-to-mouth distance (eye
    // centres' midpoint to the mouth's middle); 0: not measured.
    double down = 0;
    // Pixels, in the units of a frontal face's eye distance: the head's
    // size whatever its pose (headScale); 0: not measured.
    double head = 0;

    FaceSize() = default;
    // A face known by its eye distance alone.
    FaceSize(double eyeDistance) : across(eyeDistance) {}  // NOLINT(google-explicit-constructor)
    FaceSize(double acrossSize, double downSize, double headSize = 0)
        : across(acrossSize), down(downSize), head(headSize) {}
    bool operator==(const FaceSize&) const = default;
};

// The distances combined, each scaled by its mean share of the eye
// distance or of the eye-to-mouth distance on frontal faces:
//   across: the eye centres; the mouth's corners (48-54); the face's
//           outline at three heights (1-15, 2-14, 4-12)
//   down:   eyes to mouth; the nose (27-33); the chin from the nose's
//           bridge (27-8), its base (33-8) and the upper lip (51-8)
//   head:   headScale
FaceSize measureFace(const FoundFace& face);

// The larger of the two, in eye distances of a frontal face: a face's size
// whichever way it is turned, as far as its proportions are the average.
double largerSize(const FaceSize& size);

// Eye-to-mouth distance of a frontal face in eye distances: the mean of the
// test portraits (0.94 to 1.25).
inline constexpr double kEyeToMouthPerEyeDistance = 1.08;

}  // namespace face
