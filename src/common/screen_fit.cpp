// Where a window goes so that it fits the screen it opens on.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/screen_fit.h"

#include <algorithm>

namespace common {

QRect fitIntoArea(const QRect& wanted, const QRect& area, const QMargins& frame) {
    const QRect room = area.marginsRemoved(frame);
    if (room.width() <= 0 || room.height() <= 0) return wanted;
    const QSize size = wanted.size().boundedTo(room.size());
    const int x = std::clamp(wanted.x(), room.left(), room.left() + room.width() - size.width());
    const int y = std::clamp(wanted.y(), room.top(), room.top() + room.height() - size.height());
    return {QPoint(x, y), size};
}

}  // namespace common
