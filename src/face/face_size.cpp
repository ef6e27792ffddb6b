// A face's size across and down, each the median of five landmark distances.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_size.h"

#include "face/head_scale.h"

#include <QLineF>

#include <algorithm>
#include <array>

namespace face {

namespace {

// Shares of the eye distance, and of the eye-to-mouth distance, of frontal
// faces: the means of the test portraits.
constexpr double kMouthWidthPerEyes = 0.993;          // 48-54
// Dividing by a share turns a distance into an eye distance: 137.1 pixels between points 2 and 14
// give 137.1 / 2.285 = 60.
constexpr double kCheeksPerEyes = 2.285;              // 2-14
constexpr double kJawPerEyes = 2.322;                 // 1-15
constexpr double kLowCheeksPerEyes = 1.979;           // 4-12
// From here on the shares are of the eye-to-mouth distance, so these results belong in down, not
// across.
constexpr double kNosePerEyeToMouth = 0.717;          // 27-33
constexpr double kNoseToChinPerEyeToMouth = 1.075;    // 33-8
constexpr double kBridgeToChinPerEyeToMouth = 1.791;  // 27-8
constexpr double kLipToChinPerEyeToMouth = 0.876;     // 51-8

double distance(const FoundFace& face, int a, int b) {
    return QLineF(face.landmarks[a], face.landmarks[b]).length();
}

// Both ends are included, hence the + 1: 48 to 59 averages twelve points, the lips' outer outline.
QPointF mean(const FoundFace& face, int first, int last) {
    QPointF sum;
    for (int i = first; i <= last; ++i) sum += face.landmarks[i];
    return sum / (last - first + 1);
}

double median(std::array<double, 5> values) {
    // Puts the third smallest at index 2 without a full sort: 60, 61, 59, 95, 60 gives 60. Up to
    // two wild values cannot push the result beyond the range of the other three.
    std::nth_element(values.begin(), values.begin() + 2, values.end());
    return values[2];
}

}  // namespace

FaceSize measureFace(const FoundFace& face) {
    const QPointF eyes = (face.leftEye + face.rightEye) / 2;
    const double across =
        median({face.eyeDistance, distance(face, 48, 54) / kMouthWidthPerEyes,
                distance(face, 2, 14) / kCheeksPerEyes, distance(face, 1, 15) / kJawPerEyes,
                distance(face, 4, 12) / kLowCheeksPerEyes});
    const double down = median({QLineF(eyes, mean(face, 48, 59)).length(),
                                distance(face, 27, 33) / kNosePerEyeToMouth,
                                distance(face, 33, 8) / kNoseToChinPerEyeToMouth,
                                distance(face, 27, 8) / kBridgeToChinPerEyeToMouth,
                                distance(face, 51, 8) / kLipToChinPerEyeToMouth});
    return {across, down, headScale(face)};
}

double largerSize(const FaceSize& size) {
    // Down is first turned into eye distances: across 50 and down 64.8 give max(50, 64.8 / 1.08) =
    // 60. An unmeasured down of 0 leaves across.
    return std::max(size.across, size.down / kEyeToMouthPerEyeDistance);
}

}  // namespace face
