#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's picture (a screen, a person sitting back from it, the
// distance between them), and the tray's icons: the picture with a badge for
// the state. Drawn here so they need no icon theme or image plugin.

#include <QIcon>

namespace desktop {

enum class TrayState { Watching, Paused, CameraLost, Locked };

// The windows' icon: the picture alone.
QIcon programIcon();

// The tray's picture for `state`: the program's picture with a badge.
QIcon stateIcon(TrayState state);

}  // namespace desktop
