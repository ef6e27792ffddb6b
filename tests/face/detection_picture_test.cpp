// The face worker's scaling: halving by block means, other widths by Qt.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>

#include "face/detection_picture.h"

namespace face {
namespace {

// A picture whose pixel (x, y) is (x, y, x + y) in some format.
QImage Ramp(int width, int height, QImage::Format format) {
    // The pixels are set in RGB888 and converted last, so every format starts from the same
    // values. A channel wraps at 256: x = 256 has red 0 again.
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    }
    return picture.convertToFormat(format);
}

TEST(ScaledForDetection, HalvingAveragesEachBlockWhateverTheFormat) {
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32}) {
        const QImage half = scaledForDetection(Ramp(640, 480, format), 320);
        ASSERT_EQ(half.size(), QSize(320, 240));
        EXPECT_EQ(half.format(), QImage::Format_RGB888);
        for (const QPoint p : {QPoint(0, 0), QPoint(17, 5), QPoint(100, 200), QPoint(319, 239)}) {
            // The mean of x and x + 1 is x + 0.5, rounded up.
            const int x = 2 * p.x(), y = 2 * p.y();
            // For p = (17, 5) the block starts at (34, 10): red is (34 + 35 + 1) / 2 = 35, green
            // (10 + 11 + 1) / 2 = 11. Blue has the values 44, 45, 45 and 46: (180 + 2) / 4 = 45.
            EXPECT_EQ(half.pixel(p),
                      qRgb((x % 256 + (x + 1) % 256 + 1) / 2, (y % 256 + (y + 1) % 256 + 1) / 2,
                           ((x + y) % 256 + (x + y + 2) % 256 + 2 * ((x + y + 1) % 256) + 2) / 4))
                << p.x() << "," << p.y();
        }
    }
}

TEST(ScaledForDetection, EveryHalvedPixelTheRoundedMeanOfItsBlock) {
    for (const QSize size : {QSize(640, 480), QSize(320, 240), QSize(2, 2)}) {
        QImage picture(size, QImage::Format_RGB888);
        unsigned seed = 7;
        for (int y = 0; y < size.height(); ++y) {
            // Each row is fetched by itself because QImage pads rows to four bytes: a row 2 pixels
            // wide has 6 bytes of colour but takes 8.
            uchar* row = picture.scanLine(y);
            for (int i = 0; i < 3 * size.width(); ++i) {
                seed = seed * 1103515245U + 12345U;
                // The unsigned product wraps, so the bytes are the same in every run. They come
                // from the higher bits, as the lowest bits of such a generator repeat after a few
                // steps.
                row[i] = static_cast<uchar>(seed >> 16);
            }
        }
        const QImage half = scaledForDetection(picture, size.width() / 2);
        ASSERT_EQ(half.size(), size / 2);
        for (int y = 0; y < half.height(); ++y) {
            for (int x = 0; x < half.width(); ++x) {
                for (int c = 0; c < 3; ++c) {
                    const auto at = [&](int dx, int dy) {
                        return int{picture.constScanLine(2 * y + dy)[3 * (2 * x + dx) + c]};
                    };
                    // Adding 2 before the division rounds halves up: 0, 0, 1, 1 gives 4 / 4 = 1,
                    // while 0, 0, 0, 1 gives 3 / 4 = 0. The assertion ends the test at the first
                    // wrong byte instead of reporting thousands.
                    ASSERT_EQ(half.constScanLine(y)[3 * x + c],
                              (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4)
                        << size.width() << ": " << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

TEST(ScaledForDetection, OtherSizesNeverEnlarged) {
    struct Case {
        QSize in;
        int width;
        QSize out;
    } cases[] = {
        {{640, 480}, 640, {640, 480}},  // its own width: converted only
        {{320, 240}, 640, {320, 240}},  // never enlarged
        {{640, 360}, 320, {320, 180}},  // halved, another aspect ratio
        {{641, 481}, 320, {320, 240}},  // odd: Qt's smooth scaling
        {{1, 1}, 320, {1, 1}},
    };
    for (const Case& c : cases) {
        const QImage out =
            scaledForDetection(Ramp(c.in.width(), c.in.height(), QImage::Format_RGB32), c.width);
        EXPECT_EQ(out.size(), c.out) << c.in.width() << "x" << c.in.height() << " to " << c.width;
        EXPECT_EQ(out.format(), QImage::Format_RGB888);
    }
    // A null picture has no size to scale from; it must come back null.
    EXPECT_TRUE(scaledForDetection(QImage(), 320).isNull());
}

}  // namespace
}  // namespace face
