#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The pictures the face worker makes from a judge picture: the one it
// detects on and the small one it shows, each in a single pass over the
// rows. Halving, the common case (640 to 320, 320 to 160), averages each
// 2 x 2 block, as a smooth scaling does; other widths go through Qt's
// smooth scaling.

#include <QImage>

namespace face {

// `picture` scaled to `width` (never enlarged), in RGB888.
QImage scaledForDetection(const QImage& picture, int width);

}  // namespace face
