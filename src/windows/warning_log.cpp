// The warning's logging category.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/warning_log.h"

Q_LOGGING_CATEGORY(lcWarning, "sitback.warning", QtWarningMsg)
