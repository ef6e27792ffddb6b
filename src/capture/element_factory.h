#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// GStreamer elements made by their factory's name, with a missing plugin
// told in words.

#include "capture/gst_handles.h"

#include <QString>

namespace capture {

// A new element of `factory`; null when no plugin provides it, and then,
// unless `error` already holds a reason (the first one missing is told),
// "a GStreamer plugin is missing: no element 'FACTORY'" in `error`.
gst::ElementPtr makeElement(const char* factory, QString* error);

}  // namespace capture
