#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A test picture in which every pixel differs from its neighbours, so a
// shifted or mirrored copy cannot pass for the original.

#include <QImage>

inline QImage patternImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb((x * 7 + y * 13) & 0xFF, y & 0xFF, x & 0xFF));
        }
    }
    return image;
}
