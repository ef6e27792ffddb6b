#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The box that shows an exception escaped from an event handler.

#include <QString>

namespace startup {

// The text of the box for an exception message: the message with a full
// stop added when it is not empty and its last character sorts after '.'.
QString exceptionBoxText(const QString& message);

// Shows the modal box for an exception that escaped an event handler: the
// application title, a stop icon, one OK button. Timers keep firing while it
// is open, so a fault that repeats every tick would stack boxes: while one is
// open, further ones are dropped.
void showExceptionBox(const QString& message);

// True while an exception box is open.
bool exceptionBoxOpen();

// The message for an exception that carries none of its own (one that is
// not a std::exception), so that its box is not empty.
QString unknownErrorText();

}  // namespace startup
