#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Whether another program's window is full screen: the topmost window
// that is neither ours nor minimised, in the window manager's stacking
// order (_NET_CLIENT_LIST_STACKING), is in the full-screen state
// (_NET_WM_STATE_FULLSCREEN): a presentation, a film, a game. Our own
// windows (the warning on top) are looked past. Asked of the X server
// directly (a few property reads). On Wayland under sway, the latest of
// what sway said (windows/sway_fullscreen.h); false on other Wayland
// desktops, where it cannot be known.

bool anotherWindowIsFullScreen();

// Call when keeping quiet over full-screen windows is chosen: where the
// answer is followed rather than asked (sway on Wayland), following starts
// now, so the first question already has sway's answer.
void followFullScreen();
