#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The system's reasons for a failure in English, for standard error: Qt's
// catalogue of the person's language translates QFile's and QLibrary's
// error texts, and the C library's own catalogue its messages.

#include <QString>

#include <clocale>

namespace common {

// Why `path` cannot be opened for reading ("Permission denied"), in the C
// library's English words; empty when it can be.
QString englishReadError(const QString& path);

// While one lives, the C library's messages on this thread are English
// (dlerror()'s and strerror()'s), whatever the person's language.
class EnglishSystemMessages {
public:
    EnglishSystemMessages();
    ~EnglishSystemMessages();
    EnglishSystemMessages(const EnglishSystemMessages&) = delete;
    EnglishSystemMessages& operator=(const EnglishSystemMessages&) = delete;

private:
    locale_t english;
    locale_t previous = nullptr;
};

// The dynamic linker's part of QLibrary's error text about `file` (which
// it names first): QLibrary's own words around it are translated.
QString dynamicLinkerPart(const QString& libraryError, const QString& file);

}  // namespace common
