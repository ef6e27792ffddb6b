#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The title message boxes carry, from the executable's name.

#include <QString>

namespace startup {

// The title message boxes carry: the executable's file name without folder
// and without everything from its first full stop on, every character after
// the first in lower case ("build/sitback" gives "sitback", "SitBack.exe"
// gives "Sitback").
QString applicationTitleFromPath(const QString& executablePath);

// applicationTitleFromPath of the running executable.
QString applicationTitle();

}  // namespace startup
