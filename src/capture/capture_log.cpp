// The capture layer's logging category.
#include "capture/capture_log.h"

namespace capture {
Q_LOGGING_CATEGORY(lcCapture, "sitback.capture", QtWarningMsg)
}
