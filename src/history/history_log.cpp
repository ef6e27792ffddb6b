// The history's logging category.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_log.h"

Q_LOGGING_CATEGORY(lcHistory, "sitback.history", QtWarningMsg)
