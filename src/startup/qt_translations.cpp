// Qt's own window texts in Korean, from Qt's installed translations.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace startup {

bool installQtKoreanTranslations(QCoreApplication& application) {
    // Owned by the application, for as long as it runs.
    auto* translator = new QTranslator(&application);
    if (!translator->load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace startup
