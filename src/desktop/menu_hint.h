#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Where the program's menu is on a desktop without a tray (GNOME without
// its AppIndicator extension, a bare window manager): on the main window's
// right click, which nothing else would tell a person. Said once a run, a
// while after start when no tray has come: in a desktop notification
// (org.freedesktop.Notifications, sent without waiting for its answer),
// and from then on in the main window's tooltip.

#include <QDBusConnection>
#include <QString>

class QWidget;

namespace desktop {

// The notification's text.
QString menuHintText();
// The main window's tooltip.
QString menuHintToolTip();

// Says it: the notification on `sessionBus` (when it is connected) and the
// tooltip on `mainWindow`.
void tellWhereTheMenuIs(QWidget& mainWindow, const QDBusConnection& sessionBus);

}  // namespace desktop
