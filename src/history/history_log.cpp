// The history's logging category.
#include "history/history_log.h"

Q_LOGGING_CATEGORY(lcHistory, "sitback.history", QtWarningMsg)
