#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Whether another program's window is full screen: the topmost window
// that is neither ours nor minimised, in the window manager's stacking
// order (_NET_CLIENT_LIST_STACKING), is in the full-screen state
// (_NET_WM_STATE_FULLSCREEN): a presentation, a film, a game. Our own
// windows (the warning on top) are looked past. Asked of the X server
// directly (a few property reads); false off X11, where it cannot be
// known.

bool anotherWindowIsFullScreen();
