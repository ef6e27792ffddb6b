#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QColor>
#include <QImage>
#include <QRect>

// Still frames for end-to-end runs: a preview-sized (162 x 122) picture of
// flat background with an optional block of skin colour, saved as PNG and
// played through stillSource().
inline const QColor kSkin(200, 150, 120);
inline const QColor kBackground(128, 128, 128);

QImage stillFrame(const QRect& skinBlock);
