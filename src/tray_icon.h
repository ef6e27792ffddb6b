#pragma once

// The tray's icons: the program's picture (a screen, a person sitting back
// from it, the distance between them) with a badge for the state, drawn
// here so they need no icon theme or image plugin.

#include <QIcon>

enum class TrayState { Watching, Paused, CameraLost, Locked };

QIcon trayIcon(TrayState state);
