#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The history's problems in words, from their kind: English for standard
// error, Korean for the windows (the history's own and the program's
// notices).

#include <QString>

#include "history/history_problem.h"

namespace history {

// One line, saying what happens now: "...; sitback goes on without a history".
QString inEnglish(const Problem& problem);
// Sentences for a window, with the file it names.
QString inKorean(const Problem& problem);

}  // namespace history
