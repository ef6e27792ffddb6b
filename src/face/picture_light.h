#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A detection picture reduced to a coarse grid of brightness: whether it is
// too dark to show a face (the reason to give when none is found), and how
// much it changed since another.

#include <QImage>

#include <array>
#include <cstdint>

namespace face {

struct PictureSample {
    static constexpr int kColumns = 32;
    static constexpr int kRows = 24;
    // Mean brightness (0-255) of each cell, row by row; all 0 for no picture.
    std::array<std::uint8_t, kColumns * kRows> cells{};
};

PictureSample samplePicture(const QImage& picture);

// Below this mean brightness a picture is too dark for faces to be found.
inline constexpr double kDarkMean = 40;
// A backlit person: the middle of the picture (where a face sits) is darker
// than this share of a bright surround (brighter than kBrightSurround).
inline constexpr double kBacklitShare = 0.5;
inline constexpr double kBrightSurround = 150;

// Too dark as a whole, or a dark middle before a bright background.
bool tooDarkForFaces(const PictureSample& sample);

// The mean change of brightness per cell between two samples (0-255).
double pictureChange(const PictureSample& a, const PictureSample& b);

}  // namespace face
