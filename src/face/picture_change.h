#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The quick change test on the picture the tick already has: the preview's
// 160 x 120 sample reduced to 8 x 6 blocks of mean brightness, cheap enough
// for every tick (a few microseconds). A picture that changed much since
// the last detection (a person leaning in, coming or going) asks for the
// next detection at once instead of after the steady pace's rest; sensor
// noise, compression and small movements do not.

#include "analysis/bgr_image_view.h"

#include <array>
#include <cstdint>

namespace face {

struct ChangeSample {
    static constexpr int kColumns = 8;
    static constexpr int kRows = 6;
    // Mean brightness (0-255, times 16) of each block, row by row.
    std::array<std::uint16_t, kColumns * kRows> blocks{};
    bool valid = false;
};

// The blocks of a 24-bit BGR picture (any size of at least 8 x 6).
ChangeSample sampleForChange(analysis::BgrImageView picture);

// The mean change of brightness per block between two samples (0-255);
// 0 when either is not valid.
double changeBetween(const ChangeSample& a, const ChangeSample& b);

// From this mean change on, the picture has changed enough to detect at
// once. Sensor noise gives about 0.03, a face at the good distance moved by
// 2 px about 0.5 and by 8 px about 2, leaning in from the good distance to
// a face 1.2 times as wide (too close) 7 to 13.
inline constexpr double kQuickChange = 3.0;

}  // namespace face
