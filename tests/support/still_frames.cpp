/*
 * Fills a fixed-size picture with the background, then paints the block, clipped to the picture's
 * edges.
 */
#include "support/still_frames.h"
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QPainter>

QImage stillFrame(const QRect& skinBlock) {
    QImage image(162, 122, QImage::Format_RGB888);
    image.fill(kBackground);
    QPainter painter(&image);
    painter.fillRect(skinBlock, kSkin);
    return image;
}
