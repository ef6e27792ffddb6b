// The capture layer's logging category.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/capture_log.h"

namespace capture {
Q_LOGGING_CATEGORY(lcCapture, "sitback.capture", QtWarningMsg)
}
