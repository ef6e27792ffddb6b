/*
 * Checks how a ShownFrame keeps the picture of a 162 x 122 window: where a presented frame lands,
 * when the picture goes black, and how it is copied into a caller's image. The table tests present
 * a picture whose pixels tell their own place, work out what has to be at each position of the
 * result, and compare pixel by pixel or byte by byte. The others follow the return values of
 * present, showBlack and resize, which say whether there is something new to show.
 */
#include "capture/shown_frame.h"
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using capture::ShownFrame;

constexpr QSize kWindow(162, 122);

// Every pixel different from its neighbours, so a shifted or mirrored copy
// cannot pass for the original.
QImage pattern(QSize size, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Blue holds x and green holds y, so up to 256 pixels a side no two pixels are alike.
            // (3, 2) gets red 47, green 2 and blue 3.
            image.setPixel(x, y, qRgb((x * 7 + y * 13) & 0xFF, y & 0xFF, x & 0xFF));
        }
    }
    return image.convertToFormat(format);
}

bool allBlack(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != 0) return false;
        }
    }
    return true;
}

struct PresentCase {
    const char* name;
    QSize frameSize;
    QImage::Format format;
    bool scaling;
};

void PrintTo(const PresentCase& c, std::ostream* out) { *out << c.name; }

class ShownFramePresentTest : public ::testing::TestWithParam<PresentCase> {};

// Unscaled (or already window-sized) frames land at the top left pixel for
// pixel, black beyond them.
TEST_P(ShownFramePresentTest, ShowsTheFrameAtTheTopLeft) {
    const PresentCase& c = GetParam();
    ShownFrame shown(kWindow);
    shown.setScaling(c.scaling);
    const QImage frame = pattern(c.frameSize, c.format);
    shown.present(frame);
    ASSERT_EQ(shown.image().size(), kWindow);
    EXPECT_FALSE(shown.isBlack());
    for (int y = 0; y < kWindow.height(); ++y) {
        for (int x = 0; x < kWindow.width(); ++x) {
            // Beyond the frame black is wanted: a 100 x 80 frame leaves columns 100 to 161 and
            // rows 80 to 121 to it. The mask below drops the alpha byte.
            const QRgb want = x < frame.width() && y < frame.height() ? frame.pixel(x, y) : 0;
            ASSERT_EQ(shown.image().pixel(x, y) & 0xFFFFFF, want & 0xFFFFFF)
                << "(" << x << ", " << y << ")";
        }
    }
}

// The scaled cases use frames of exactly the window's size, so no stretching alters the pixels.
// The 200 x 150 one loses columns 162 to 199 and rows 122 to 149.
const PresentCase kPresentCases[] = {
    {"WindowSized", kWindow, QImage::Format_RGB32, true},
    {"WindowSizedOtherFormat", kWindow, QImage::Format_BGR888, true},
    {"SmallerUnscaled", QSize(100, 80), QImage::Format_RGB32, false},
    {"LargerUnscaledIsCropped", QSize(200, 150), QImage::Format_RGB32, false},
};

INSTANTIATE_TEST_SUITE_P(Table, ShownFramePresentTest, ::testing::ValuesIn(kPresentCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShownFrame, StretchesAFrameOfAnotherSizeWhenScaling) {
    ShownFrame shown(kWindow);
    // Half the window each way and one flat colour, so interpolation cannot change the value
    // expected. The pixel checked is the window's last, which an unstretched frame would not
    // reach.
    QImage half(81, 61, QImage::Format_RGB32);
    half.fill(qRgb(200, 150, 120));
    shown.present(half);
    EXPECT_EQ(shown.image().size(), kWindow);
    EXPECT_EQ(shown.image().pixel(161, 121), qRgb(200, 150, 120));
}

TEST(ShownFrame, BlackAtFirstAfterLossAndAfterResize) {
    ShownFrame shown(kWindow);
    EXPECT_TRUE(shown.isBlack());
    EXPECT_TRUE(allBlack(shown.image()));
    EXPECT_FALSE(shown.showBlack());  // already black: nothing to repaint

    shown.present(pattern(kWindow));
    EXPECT_TRUE(shown.showBlack());
    EXPECT_TRUE(allBlack(shown.image()));

    shown.present(pattern(kWindow));
    EXPECT_FALSE(shown.resize(kWindow));
    EXPECT_FALSE(shown.isBlack());
    EXPECT_TRUE(shown.resize(QSize(80, 60)));
    EXPECT_TRUE(shown.isBlack());
    EXPECT_EQ(shown.image().size(), QSize(80, 60));
}

// The same picture again is nothing new to show (a still scene); any
// change, or the first picture after black, is.
TEST(ShownFrame, TellsWhetherThePictureChanged) {
    ShownFrame shown(kWindow);
    QImage picture = pattern(kWindow);
    EXPECT_TRUE(shown.present(picture));
    // copy() has the same pixels in a buffer of its own, so the comparison has to go by content.
    EXPECT_FALSE(shown.present(picture.copy()));
    picture.setPixel(161, 121, qRgb(1, 2, 3));
    EXPECT_TRUE(shown.present(picture));
    EXPECT_EQ(shown.image().pixel(161, 121) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFF);
    shown.showBlack();
    // Black pixels presented are still a picture: isBlack tells whether one is shown, not what
    // colour it has.
    QImage black(kWindow, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_TRUE(shown.present(black));
    EXPECT_FALSE(shown.isBlack());
}

struct CopyCase {
    const char* name;
    QSize target;
    QPoint at;
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class ShownFrameCopyTest : public ::testing::TestWithParam<CopyCase> {};

// The copy into a caller's 24-bit BGR image with padded rows: exactly the
// overlapping pixels are written, the rest (and every padding byte) stays.
TEST_P(ShownFrameCopyTest, CopiesClippedIntoPaddedRows) {
    const CopyCase& c = GetParam();
    ShownFrame shown(kWindow);
    const QImage frame = pattern(kWindow);
    shown.present(frame);

    // Five spare bytes a row, not a whole number of pixels: at 160 wide a row is 485 bytes, so a
    // copy that steps by width times three goes astray from the second row on.
    const int bytesPerRow = c.target.width() * 3 + 5;
    std::vector<std::uint8_t> target(static_cast<std::size_t>(bytesPerRow * c.target.height()),
                                     0xAB);
    shown.copyTo(target.data(), c.target.width(), c.target.height(), bytesPerRow, c.at.x(),
                 c.at.y());
    for (int ty = 0; ty < c.target.height(); ++ty) {
        for (int i = 0; i < bytesPerRow; ++i) {
            const int tx = i / 3;
            const int wx = tx - c.at.x();
            const int wy = ty - c.at.y();
            // Padding has tx at or beyond the target's width (bytes 480 to 484 give 160 and 161),
            // which keeps it out even where the window reaches further.
            const bool covered = tx < c.target.width() && wx >= 0 && wx < kWindow.width() &&
                                 wy >= 0 && wy < kWindow.height();
            std::uint8_t want = 0xAB;
            if (covered) {
                const QRgb pixel = frame.pixel(wx, wy);
                const int channels[3] = {qBlue(pixel), qGreen(pixel), qRed(pixel)};
                want = static_cast<std::uint8_t>(channels[i % 3]);
            }
            ASSERT_EQ(target[static_cast<std::size_t>(ty * bytesPerRow + i)], want)
                << "byte " << i << " of row " << ty;
        }
    }
}

// FarCorner leaves only 10 x 10 pixels to write, and NegativeOffset puts window pixel (10, 5) at
// the target's origin.
const CopyCase kCopyCases[] = {
    // The program's own copy: the 162x122 window into a 160x120 image at (2, 2).
    {"IntoTheWorkImageAtTwoTwo", QSize(160, 120), QPoint(2, 2)},
    {"WholeWindowAtOrigin", QSize(162, 122), QPoint(0, 0)},
    {"NegativeOffset", QSize(160, 120), QPoint(-10, -5)},
    {"FarCorner", QSize(160, 120), QPoint(150, 110)},
    {"EntirelyOutside", QSize(160, 120), QPoint(400, 0)},
};

INSTANTIATE_TEST_SUITE_P(Table, ShownFrameCopyTest, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
