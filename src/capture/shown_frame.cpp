// The frame the preview shows, and its copy into the work image.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/shown_frame.h"

#include <algorithm>
#include <cstring>

namespace capture {

namespace {

// `count` 32-bit pixels into 24-bit BGR: four at a time as three 32-bit
// words (the blue, green and red bytes of each, in that order), the rest
// one by one.
void copyRowToBgr(const QRgb* from, int count, std::uint8_t* to) {
    int done = 0;
    for (; done + 4 <= count; done += 4, from += 4, to += 12) {
        const std::uint32_t a = from[0] & 0xffffffu, b = from[1] & 0xffffffu,
                            c = from[2] & 0xffffffu, d = from[3] & 0xffffffu;
        // Little-endian words: b g r of a, then of b, c and d.
        const std::uint32_t words[3] = {a | (b << 24), (b >> 8) | (c << 16), (c >> 16) | (d << 8)};
        std::uint8_t bytes[12];
        for (int w = 0; w < 3; ++w) {
            for (int k = 0; k < 4; ++k) {
                bytes[4 * w + k] = static_cast<std::uint8_t>(words[w] >> (8 * k));
            }
        }
        std::memcpy(to, bytes, sizeof bytes);
    }
    for (; done < count; ++done, ++from, to += 3) {
        to[0] = static_cast<std::uint8_t>(qBlue(*from));
        to[1] = static_cast<std::uint8_t>(qGreen(*from));
        to[2] = static_cast<std::uint8_t>(qRed(*from));
    }
}

// Keeps one RGB32 picture at window size and tells the caller, through the bools its changing
// methods return, whether there is something new to paint. The flag black ties them together:
// resize and showBlack set it, present clears it, and while it is set showBlack has no work and
// present skips its comparison. Frames pass through present, which scales, converts, compares and
// copies in that order; copyTo reads the result out as 24-bit pixels.
QImage blackImage(QSize size) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

}  // namespace

ShownFrame::ShownFrame(QSize windowSize) : picture(blackImage(windowSize)) {}

bool ShownFrame::resize(QSize windowSize) {
    // At least 1 by 1, as in blackImage, so a window of 0 by 0 compares equal to the 1 by 1
    // picture made for it and is not rebuilt on each call.
    const QSize size = windowSize.expandedTo(QSize(1, 1));
    if (size == picture.size()) {
        return false;
    }
    picture = blackImage(size);
    black = true;
    return true;
}

bool ShownFrame::present(const QImage& frame) {
    if (frame.isNull()) {
        return false;
    }
    QImage source = frame;
    if (scaling && source.size() != picture.size()) {
        source = source.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (source.format() != QImage::Format_RGB32) {
        source = source.convertToFormat(QImage::Format_RGB32);
    }
    // A smaller frame leaves a border that the row comparison would not look at, so it is redrawn
    // over fresh black every time.
    const bool covers = source.width() >= picture.width() && source.height() >= picture.height();
    const int rows = std::min(source.height(), picture.height());
    // Four bytes per RGB32 pixel. Rows are compared and copied one by one because the two images
    // may have different widths.
    const auto bytes = static_cast<std::size_t>(std::min(source.width(), picture.width())) * 4;
    // A still scene gives the same picture again and again: nothing to show.
    if (covers && !black) {
        bool same = true;
        for (int y = 0; y < rows && same; ++y) {
            same = std::memcmp(picture.constScanLine(y), source.constScanLine(y), bytes) == 0;
        }
        if (same) {
            return false;
        }
    }
    if (!covers) {
        picture.fill(Qt::black);
    }
    for (int y = 0; y < rows; ++y) {
        std::memcpy(picture.scanLine(y), source.constScanLine(y), bytes);
    }
    black = false;
    return true;
}

bool ShownFrame::showBlack() {
    if (black) {
        return false;
    }
    picture.fill(Qt::black);
    black = true;
    return true;
}

void ShownFrame::copyTo(std::uint8_t* bgr, int width, int height, std::ptrdiff_t bytesPerRow, int x,
                        int y) const {
    if (bgr == nullptr || width <= 0 || height <= 0) {
        return;
    }
    // Window columns [firstColumn, endColumn) land inside the image.
    const int firstColumn = std::max(0, -x);
    const int endColumn = std::min(picture.width(), width - x);
    const int firstRow = std::max(0, -y);
    const int endRow = std::min(picture.height(), height - y);
    for (int row = firstRow; row < endRow; ++row) {
        const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(row)) + firstColumn;
        std::uint8_t* to =
            bgr + std::ptrdiff_t{row + y} * bytesPerRow + std::ptrdiff_t{firstColumn + x} * 3;
        copyRowToBgr(from, endColumn - firstColumn, to);
    }
}

}  // namespace capture
