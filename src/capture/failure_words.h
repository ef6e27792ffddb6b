#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Why the video failed, in Korean, for the windows. The reasons the capture
// layer gives (failure_text.h, and the connection's own) are English, for
// standard error and the logs; a window shows the same reason in Korean,
// with the file, device or address it names, and without GStreamer's own
// English words.

#include <QString>

namespace capture {

// The Korean words for `reason`; a general sentence for a reason this does
// not know.
QString koreanReason(const QString& reason);

// The file, device or address a "not found" reason names; empty for any
// other reason.
QString missingResource(const QString& reason);

// Whether `reason` says the source gives no video at all (what it reads is
// no picture or video, or it has no video stream).
bool givesNoVideo(const QString& reason);

}  // namespace capture
