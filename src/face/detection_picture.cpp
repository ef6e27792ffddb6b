// Scaling a judge picture for detection: halving by 2 x 2 means.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/detection_picture.h"

namespace face {

namespace {

// Each pixel the rounded mean of a 2 x 2 block of `rgb` (RGB888, even size).
QImage halved(const QImage& rgb) {
    QImage half(rgb.width() / 2, rgb.height() / 2, QImage::Format_RGB888);
    if (half.isNull()) return half;
    const int width = half.width();
    const int height = half.height();
    for (int y = 0; y < height; ++y) {
        const uchar* top = rgb.constScanLine(2 * y);
        const uchar* bottom = rgb.constScanLine(2 * y + 1);
        uchar* out = half.scanLine(y);
        for (int x = 0; x < width; ++x, top += 6, bottom += 6, out += 3) {
            for (int c = 0; c < 3; ++c) {
                out[c] =
                    static_cast<uchar>((top[c] + top[c + 3] + bottom[c] + bottom[c + 3] + 2) / 4);
            }
        }
    }
    return half;
}

}  // namespace

QImage scaledForDetection(const QImage& picture, int width) {
    if (picture.isNull() || width <= 0) return {};
    QImage rgb = picture.format() == QImage::Format_RGB888
                     ? picture
                     : picture.convertToFormat(QImage::Format_RGB888);
    if (width >= rgb.width()) return rgb;
    if (rgb.width() == 2 * width && rgb.height() % 2 == 0) return halved(rgb);
    return rgb.scaledToWidth(width, Qt::SmoothTransformation);
}

}  // namespace face
