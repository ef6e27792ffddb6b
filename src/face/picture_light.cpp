// A picture's coarse brightness: too dark for faces, changed or not.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/picture_light.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace face {

PictureSample samplePicture(const QImage& picture) {
    PictureSample sample;
    if (picture.isNull()) return sample;
    const QImage rgb = picture.format() == QImage::Format_RGB888
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB888);
    std::array<long, PictureSample::kColumns * PictureSample::kRows> sums{};
    std::array<long, PictureSample::kColumns * PictureSample::kRows> counts{};
    const int width = rgb.width();
    const int height = rgb.height();
    // The grid's column of each pixel sampled, worked out once a picture.
    std::vector<int> columnOf((width + 1) / 2);
    for (int x = 0; x < width; x += 2) columnOf[x / 2] = x * PictureSample::kColumns / width;
    // Every other pixel of every other row is plenty for a 32 x 24 grid.
    for (int y = 0; y < height; y += 2) {
        const uchar* row = rgb.constScanLine(y);
        const int cellRow = y * PictureSample::kRows / height;
        long* rowSums = sums.data() + cellRow * PictureSample::kColumns;
        long* rowCounts = counts.data() + cellRow * PictureSample::kColumns;
        const uchar* p = row;
        for (const int column : columnOf) {
            // Rec. 601 luma in integers.
            rowSums[column] += (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
            ++rowCounts[column];
            p += 6;
        }
    }
    for (std::size_t i = 0; i < sums.size(); ++i) {
        if (counts[i] > 0) sample.cells[i] = static_cast<std::uint8_t>(sums[i] / counts[i]);
    }
    return sample;
}

bool tooDarkForFaces(const PictureSample& sample) {
    double all = 0, middle = 0, surround = 0;
    int inMiddle = 0, inSurround = 0;
    for (int row = 0; row < PictureSample::kRows; ++row) {
        for (int column = 0; column < PictureSample::kColumns; ++column) {
            const double v = sample.cells[row * PictureSample::kColumns + column];
            all += v;
            // The middle half across, the upper three quarters down: where
            // the face of someone at the desk is.
            const bool isMiddle = column >= PictureSample::kColumns / 4 &&
                                  column < PictureSample::kColumns * 3 / 4 &&
                                  row < PictureSample::kRows * 3 / 4;
            (isMiddle ? middle : surround) += v;
            ++(isMiddle ? inMiddle : inSurround);
        }
    }
    all /= static_cast<double>(sample.cells.size());
    middle /= inMiddle;
    surround /= inSurround;
    if (all < kDarkMean) return true;
    return surround > kBrightSurround && middle < kBacklitShare * surround;
}

double pictureChange(const PictureSample& a, const PictureSample& b) {
    long total = 0;
    for (std::size_t i = 0; i < a.cells.size(); ++i) total += std::abs(a.cells[i] - b.cells[i]);
    return static_cast<double>(total) / static_cast<double>(a.cells.size());
}

}  // namespace face
