#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The skin test, the skin mask and the skin count.

#include <cstdint>

#include "analysis/bgr_image_view.h"

namespace analysis {

// True when the colour falls inside the fixed skin-colour thresholds:
// brightness, red excess and the two colour differences. Exact for every
// one of the 2^24 colours (evaluated in integers, not floating point).
bool IsSkinPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Rewrites every pixel of the image in place: white (all bytes 255) when its
// own colour is skin, black (all bytes 0) otherwise. Allocates nothing.
void BuildSkinMask(BgrImageView image);

// Number of pixels whose three bytes are all 255.
int CountSkinPixels(BgrImageView image);

}  // namespace analysis
