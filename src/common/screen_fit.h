#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Where a window goes so that it fits the screen it opens on.

#include <QMargins>
#include <QRect>

namespace common {

// The frame a window manager puts around a window, until the real one is
// known: a border of 4 and a title bar of 23 (the design's outer size less
// its inside).
inline constexpr QMargins kUsualFrame{4, 23, 4, 4};

// `wanted` (a window's inside, where it would go) moved and cut as little
// as it takes for the window, framed by `frame`, to lie in `area` (the
// screen's available area): its size kept where it fits, each side cut to
// the room there is where it does not; its place kept where the window
// fits there, moved in otherwise. All in the screen's logical pixels.
QRect fitIntoArea(const QRect& wanted, const QRect& area, const QMargins& frame = kUsualFrame);

}  // namespace common
