#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A test folder for files named in a GStreamer description or a desktop
// entry's Exec line. Their quoted values take a double quote, a backslash,
// a dollar or a backquote only escaped, and multifilesrc and Exec read a %
// as their own: rather than repeat each one's escaping, the folder is under
// TMPDIR when its path has none of these, else under /tmp, whose name is
// known.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

inline QString knownCharactersBase() {
    const QString temporary = QDir::tempPath();
    for (const QChar c : temporary) {
        if (QStringLiteral("\"\\$`%").contains(c)) return QStringLiteral("/tmp");
    }
    return temporary;
}

class KnownCharactersDir : public QTemporaryDir {
public:
    KnownCharactersDir()
        : QTemporaryDir(knownCharactersBase() + QStringLiteral("/sitback-test-XXXXXX")) {}
};
