#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings file's diagnosis trail: what could not be read or written.
// Off unless enabled, e.g. QT_LOGGING_RULES="sitback.settings.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSettings)
