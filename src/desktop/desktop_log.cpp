// The desktop parts' logging category.
#include "desktop/desktop_log.h"

Q_LOGGING_CATEGORY(lcDesktop, "sitback.desktop", QtWarningMsg)
