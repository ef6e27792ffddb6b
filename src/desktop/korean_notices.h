#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What turning start at login on or off did, in Korean, for the menu and
// its notices: autostart.h gives it in English, for standard error and the
// logs, and the menu shows the same in Korean, with the file it names,
// matched by its English beginning. A message this does not know gets a
// general sentence.

#include <QString>

// What turning start at login on or off did, or why it could not
// (autostart.h's one-line message).
QString koreanAutostartMessage(const QString& message);
