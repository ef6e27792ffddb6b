#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A warning window on its own output under sway. sway puts every new X
// window (the program runs on XWayland) on the focused output, whatever
// place and screen it asks for, so with --all-screens every warning landed
// on the first output. Under sway (SWAYSOCK set) each warning, once it is
// on screen, asks sway over its IPC socket for the output at its screen's
// place, then to move it there and make it full screen. Nothing waits: the
// answers come through the event loop, and the socket is closed when sway
// has answered (or after a bounded number of tries while sway does not
// know the new window yet). Does nothing elsewhere. What sway says is
// bounded: an answer of a megabyte at most, the whole placement within a
// few seconds, one placement (and connection) at a time.

#include <QRect>
#include <QWindow>

class QWidget;

// Call when `window` has just been shown; it moves once it is exposed.
void placeOnSwayOutput(QWidget& window);

// The placement itself, of a window on screen: over $SWAYSOCK, whatever
// the platform.
void placeOnSwayOutputNow(WId window, QRect area);
