#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A video failure's words, from its kind: English for standard error and
// the logs (with GStreamer's own words), Korean for the windows (with the
// file, device or address it names, never GStreamer's English).

#include <QDebug>
#include <QString>

#include "capture/failure.h"

namespace capture {

// One line: "not found: Resource not found. (/tmp/a.png)".
QString inEnglish(const Failure& failure);

// One sentence, ending in a full stop: "찾을 수 없습니다: /tmp/a.png."
QString inKorean(const Failure& failure);

// The English, for the capture layer's trail.
QDebug operator<<(QDebug debug, const Failure& failure);

}  // namespace capture
