#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The history's diagnosis trail (database codes, files moved aside, writes).
// Off unless enabled, e.g. QT_LOGGING_RULES="sitback.history.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcHistory)
