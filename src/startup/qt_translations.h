#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Qt's own texts in the program's windows (the buttons of a message box,
// "Show Details...", the standard context menus) in Korean, as every text
// of ours is: Qt's Korean translations from Debian's qt6-translations-l10n.
// Loaded once the command line is settled, so --help and the usage errors
// stay English, as do the logs.

class QCoreApplication;

namespace startup {

// Installs Qt's Korean translations on `application`; false (and the
// windows keep Qt's English words) when they are not installed.
bool installQtKoreanTranslations(QCoreApplication& application);

}  // namespace startup
