#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Event handlers run so that no exception reaches the event loop.

#include <QString>

#include <exception>
#include <utility>

#include "startup/exception_box.h"

namespace startup {

// Runs an event handler and shows any exception that escapes it in the
// exception box. Exceptions must not unwind through Qt's event loop, so every
// handler the forms connect goes through here; the caller's timer keeps
// running and its next tick starts afresh.
template <typename Handler>
void runGuarded(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& e) {
        showExceptionBox(QString::fromUtf8(e.what()));
    } catch (...) {
        showExceptionBox(unknownErrorText());
    }
}

}  // namespace startup
