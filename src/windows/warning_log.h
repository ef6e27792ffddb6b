#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The warning's diagnosis trail: each tick's decision, each showing and
// hiding of the warning (window, overlay or notice) and each showing's
// first paint. Off unless enabled, e.g.
// QT_LOGGING_RULES="sitback.warning.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWarning)
