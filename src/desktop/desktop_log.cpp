// The desktop parts' logging category.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/desktop_log.h"

namespace desktop {

Q_LOGGING_CATEGORY(lcDesktop, "sitback.desktop", QtWarningMsg)

}  // namespace desktop
