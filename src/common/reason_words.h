#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A reason given in English (for standard error and the logs) put into the
// words of a window, matched by its English beginning.

#include <QString>

#include <initializer_list>
#include <span>

namespace common {

struct ReasonWords {
    const char* english;  // a regular expression for the reason's beginning
    const char* shown;    // %1, %2: the expression's captures
};

// The first of `table` that `reason` begins with, its captures filled in;
// `otherwise` when none.
QString reasonInWords(const QString& reason, std::span<const ReasonWords> table,
                      const QString& otherwise);
inline QString reasonInWords(const QString& reason, std::initializer_list<ReasonWords> table,
                             const QString& otherwise) {
    return reasonInWords(reason, std::span(table.begin(), table.size()), otherwise);
}

}  // namespace common
