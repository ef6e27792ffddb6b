// The face judge's logging category.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_log.h"

Q_LOGGING_CATEGORY(lcFace, "sitback.face", QtWarningMsg)
