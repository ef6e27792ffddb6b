#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A view of the caller's image bytes, with their row stride.

#include <cstddef>
#include <cstdint>

namespace analysis {

// A non-owning view of a 24-bit image: three bytes per pixel in the order
// blue, green, red, row 0 at the top. Rows may be padded, so a row starts
// every bytesPerRow bytes (at least 3 * width).
struct BgrImageView {
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t bytesPerRow = 0;

    std::uint8_t* row(int y) const { return data + y * bytesPerRow; }
};

}  // namespace analysis
