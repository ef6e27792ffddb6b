// GStreamer set up once for the handle types.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/gst_handles.h"

namespace capture::gst {

void ensureInitialized() {
    // gst_init() may be called any number of times; after the first call
    // it returns at once. No command-line arguments are handed to it.
    gst_init(nullptr, nullptr);
}

}  // namespace capture::gst
