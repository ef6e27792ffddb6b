#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The capture layer's diagnosis trail: errors with their source element and
// GStreamer's debug text, state changes and retries. Off unless enabled,
// e.g. QT_LOGGING_RULES="sitback.capture.debug=true".

#include <QLoggingCategory>

namespace capture {
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
}
