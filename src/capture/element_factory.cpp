// GStreamer elements by factory name, a missing plugin told.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/element_factory.h"

namespace capture {

gst::ElementPtr makeElement(const char* factory, std::optional<Failure>* error) {
    gst::ElementPtr element = gst::adoptFloating(gst_element_factory_make(factory, nullptr));
    if (!element && !*error) {
        *error = Failure{FailureKind::ElementMissing, {QString::fromLatin1(factory)}};
    }
    return element;
}

}  // namespace capture
