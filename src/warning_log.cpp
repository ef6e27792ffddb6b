// The warning's logging category.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "warning_log.h"

Q_LOGGING_CATEGORY(lcWarning, "sitback.warning", QtWarningMsg)
