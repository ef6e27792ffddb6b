#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What every kind of reason is checked for in the tables over all kinds:
// its words in both languages, Korean that is Korean, and the arguments
// it was given in each.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace support {

// Whether `text` holds a Hangul syllable.
inline bool hasHangul(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) return true;
    }
    return false;
}

// One kind's words: both given, the Korean in Korean and the English
// without it, no marker left unfilled, each of `args` named in the English
// and each of `koreanArgs` in the Korean too.
inline void expectWords(const QString& english, const QString& korean, const QStringList& args,
                        const QStringList& koreanArgs) {
    EXPECT_FALSE(english.isEmpty());
    EXPECT_FALSE(korean.isEmpty()) << english.toStdString();
    EXPECT_TRUE(hasHangul(korean)) << korean.toStdString();
    EXPECT_FALSE(hasHangul(english)) << english.toStdString();
    for (const QString& text : {english, korean}) {
        for (int n = 1; n <= 9; ++n) {
            EXPECT_FALSE(text.contains(QStringLiteral("%%1").arg(n))) << text.toStdString();
        }
    }
    for (const QString& arg : args) {
        EXPECT_TRUE(english.contains(arg)) << arg.toStdString() << ": " << english.toStdString();
    }
    for (const QString& arg : koreanArgs) {
        EXPECT_TRUE(korean.contains(arg)) << arg.toStdString() << ": " << korean.toStdString();
    }
}
inline void expectWords(const QString& english, const QString& korean, const QStringList& args) {
    expectWords(english, korean, args, args);
}

}  // namespace support
