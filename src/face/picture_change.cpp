// The quick change test: a picture's 8 x 6 blocks of brightness, compared.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/picture_change.h"

#include <cstdlib>

namespace face {

// Reduces the picture to one number per block. An empty, null or smaller than 8 x 6 picture gives
// a sample that is not valid, which changeBetween() counts as no change. The bound also keeps both
// block sizes at 1 or more, so the divisions below never divide by zero.
ChangeSample sampleForChange(analysis::BgrImageView picture) {
    ChangeSample sample;
    if (picture.data == nullptr || picture.width < ChangeSample::kColumns ||
        picture.height < ChangeSample::kRows) {
        return sample;
    }
    std::array<std::uint32_t, ChangeSample::kColumns * ChangeSample::kRows> sums{};
    // Whole pixels per block: 160 x 120 gives 20 x 20. What the division leaves over, at the right
    // and bottom edges, is not read.
    const int blockWidth = picture.width / ChangeSample::kColumns;
    const int blockHeight = picture.height / ChangeSample::kRows;
    for (int y = 0; y < blockHeight * ChangeSample::kRows; ++y) {
        const std::uint8_t* p = picture.row(y);
        std::uint32_t* rowSums = sums.data() + (y / blockHeight) * ChangeSample::kColumns;
        for (int column = 0; column < ChangeSample::kColumns; ++column) {
            std::uint32_t sum = 0;
            // Brightness as (B + 2 G + R) / 4, in whole sums.
            for (const std::uint8_t* end = p + blockWidth * 3; p < end; p += 3) {
                sum += p[0] + 2U * p[1] + p[2];
            }
            rowSums[column] += sum;
        }
    }
    const std::uint32_t pixels = static_cast<std::uint32_t>(blockWidth * blockHeight);
    for (std::size_t i = 0; i < sums.size(); ++i) {
        // For an all-white block each pixel adds 1020, so the result is 1020 * 4 = 4080, or 255 *
        // 16. The product fits 32 bits up to 1,052,688 pixels a block.
        sample.blocks[i] = static_cast<std::uint16_t>(sums[i] * 4 / pixels);  // (x / 4) * 16
    }
    sample.valid = true;
    return sample;
}

double changeBetween(const ChangeSample& a, const ChangeSample& b) {
    if (!a.valid || !b.valid) return 0;
    long total = 0;
    for (std::size_t i = 0; i < a.blocks.size(); ++i) {
        total += std::labs(long{a.blocks[i]} - long{b.blocks[i]});
    }
    // The 16 undoes the blocks' scale: one of the 48 blocks going from black to white gives 4080 /
    // 16 / 48, about 5.3.
    return static_cast<double>(total) / 16.0 / static_cast<double>(a.blocks.size());
}

}  // namespace face
