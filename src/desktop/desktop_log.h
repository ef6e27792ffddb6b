#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The desktop parts' diagnosis trail (lock watch, single instance): what
// they asked the session and what it answered. Off unless enabled, e.g.
// QT_LOGGING_RULES="sitback.desktop.debug=true".

#include <QLoggingCategory>

namespace desktop {

Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

}  // namespace desktop
