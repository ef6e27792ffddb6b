#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The eye distance the face judge takes as the good distance before the
// person has calibrated: an average adult at 60 cm from a typical webcam.

namespace face {

// An average adult's distance between the eye centres (63 mm), seen from
// 60 cm, the middle of the usual 50-70 cm from eyes to screen.
inline constexpr double kAverageEyeDistanceMm = 63.0;
inline constexpr double kGoodDistanceMm = 600.0;
// A typical webcam's horizontal field of view. Laptop and desk cameras lie
// between about 60 and 78 degrees; 65 is in the middle of the common ones.
// At 60 degrees the default below would be 10 % larger, at 70 degrees 9 %
// smaller.
inline constexpr double kAssumedFieldOfViewDegrees = 65.0;

// The default reference in pixels for a picture pictureWidth pixels wide:
// a pinhole camera whose focal length in pixels is
//   f = (pictureWidth / 2) / tan(fieldOfView / 2) = 0.7848 * pictureWidth
// sees 63 mm at 600 mm as f * 63 / 600 pixels, that is
//   0.0824 * pictureWidth: 52.7 px at 640 wide, 26.4 px at 320, 105.5 px at 1280.
double defaultReferenceEyeDistance(int pictureWidth);

}  // namespace face
