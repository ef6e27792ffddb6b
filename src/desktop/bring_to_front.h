#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A window brought to the front when a later start asks for it.

class QWidget;

namespace desktop {

// Shows `window` at the front: shown again when hidden (to the tray, say),
// restored when minimised, raised and given focus where the window manager
// allows it. Its maximised or full-screen state stays as it was.
void bringToFront(QWidget& window);

}  // namespace desktop
