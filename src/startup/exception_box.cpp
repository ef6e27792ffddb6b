// The box that shows an exception escaped from an event handler.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/exception_box.h"

#include <QMessageBox>

#include "startup/application_title.h"

namespace startup {

namespace {
bool boxOpen = false;
}

QString exceptionBoxText(const QString& message) {
    QString text = message;
    if (!text.isEmpty() && text.back() > QLatin1Char('.')) text += QLatin1Char('.');
    return text;
}

void showExceptionBox(const QString& message) {
    if (boxOpen) return;
    // Cleared however the box ends, an exception included.
    struct OpenWhileInScope {
        OpenWhileInScope() { boxOpen = true; }
        ~OpenWhileInScope() { boxOpen = false; }
        OpenWhileInScope(const OpenWhileInScope&) = delete;
        OpenWhileInScope& operator=(const OpenWhileInScope&) = delete;
    } open;
    QMessageBox box(QMessageBox::Critical, applicationTitle(), exceptionBoxText(message),
                    QMessageBox::Ok);
    box.exec();
}

bool exceptionBoxOpen() { return boxOpen; }

QString unknownErrorText() { return QStringLiteral("Unknown error"); }

}  // namespace startup
