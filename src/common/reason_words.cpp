// A reason in English turned into a window's words by the first pattern it begins with.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/reason_words.h"

#include <QRegularExpression>

namespace common {

QString reasonInWords(const QString& reason, std::span<const ReasonWords> table,
                      const QString& otherwise) {
    for (const ReasonWords& words : table) {
        const QRegularExpression english(QStringLiteral("^") + QString::fromUtf8(words.english));
        const QRegularExpressionMatch match = english.match(reason);
        if (!match.hasMatch()) continue;
        QString shown = QString::fromUtf8(words.shown);
        for (int i = 1; i <= match.lastCapturedIndex(); ++i) shown = shown.arg(match.captured(i));
        return shown;
    }
    return otherwise;
}

}  // namespace common
