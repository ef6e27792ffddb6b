#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What an X window manager is told about a warning window beyond what Qt
// says: it belongs in no task bar or pager, and it is no transient of the
// program's other windows. Qt makes every tool window a transient of the
// program's group (WM_TRANSIENT_FOR its client leader); a window manager
// that hands the focus from a closing transient to its main window (KWin,
// sway) then gave it to the main window when the warning went away,
// instead of back to the window the person was using. Without the hint it
// follows its own focus order, which is what the person had before. Until
// its first frame is drawn, the window is black. Does nothing off X11.

class QWidget;

// Before the window is mapped (its native window exists).
void markWarningBeforeMapping(QWidget& window);

// Right after it is mapped (Qt sets the transient hint as it maps).
void detachWarningAfterMapping(QWidget& window);

// Returns once the display server has carried out what the window's last
// paint sent it (for telling when a showing is on the screen).
void waitForWarningDrawn(QWidget& window);
