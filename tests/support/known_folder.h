#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A test folder for files named in a GStreamer description. A quoted value
// there takes spaces and any letter, a double quote or a backslash only
// escaped, and multifilesrc reads a % as the place of a number: rather than
// escape for each element, the folder is under TMPDIR when its path has
// none of these, else under /tmp, whose name is known.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

inline QString knownCharactersBase() {
    const QString temporary = QDir::tempPath();
    for (const QChar c : temporary) {
        if (c == u'"' || c == u'\\' || c == u'%') return QStringLiteral("/tmp");
    }
    return temporary;
}

class KnownCharactersDir : public QTemporaryDir {
public:
    KnownCharactersDir()
        : QTemporaryDir(knownCharactersBase() + QStringLiteral("/sitback-test-XXXXXX")) {}
};
