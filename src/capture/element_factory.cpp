// GStreamer elements by factory name, a missing plugin told.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/element_factory.h"

namespace capture {

gst::ElementPtr makeElement(const char* factory, QString* error) {
    gst::ElementPtr element = gst::adoptFloating(gst_element_factory_make(factory, nullptr));
    if (!element && error->isEmpty()) {
        *error = QStringLiteral("a GStreamer plugin is missing: no element '%1'")
                     .arg(QLatin1String(factory));
    }
    return element;
}

}  // namespace capture
