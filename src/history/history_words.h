#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The history store's reasons (problem(), in English for standard error)
// in Korean, for the windows: the history's own and the program's notices.

#include <QString>

namespace history {

QString koreanHistoryProblem(const QString& problem);

}  // namespace history
