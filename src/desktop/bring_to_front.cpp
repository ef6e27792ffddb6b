// A window brought to the front, whatever state it was left in.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/bring_to_front.h"

#include <QWidget>

namespace desktop {

void bringToFront(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace desktop
