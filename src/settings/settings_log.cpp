// The settings file's logging category.
#include "settings/settings_log.h"

Q_LOGGING_CATEGORY(lcSettings, "sitback.settings", QtWarningMsg)
