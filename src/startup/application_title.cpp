// The title message boxes carry, from the executable's name.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/application_title.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace startup {

QString applicationTitleFromPath(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype fullStop = name.indexOf(QLatin1Char('.'));
    // A name that starts with a full stop, such as ".sitback", is cut to nothing and gives an
    // empty title.
    if (fullStop >= 0) name.truncate(fullStop);
    if (name.isEmpty()) return name;
    // The first character keeps its case.
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle() {
    return applicationTitleFromPath(QCoreApplication::applicationFilePath());
}

}  // namespace startup
