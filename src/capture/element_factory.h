#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// GStreamer elements made by their factory's name, with a missing plugin
// told in words.

#include "capture/failure.h"
#include "capture/gst_handles.h"

#include <optional>

namespace capture {

// A new element of `factory`; null when no plugin provides it, and then,
// unless `error` already holds a failure (the first one missing is told),
// ElementMissing naming it in `error`.
gst::ElementPtr makeElement(const char* factory, std::optional<Failure>* error);

}  // namespace capture
