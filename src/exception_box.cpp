/*
 * Shows error messages in one modal box at a time: a message that arrives while box.exec() runs
 * its event loop is dropped, since the flag stays set until then.
 */
#include "exception_box.h"

#include <QMessageBox>

#include "application_title.h"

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
    boxOpen = true;
    QMessageBox box(QMessageBox::Critical, applicationTitle(), exceptionBoxText(message),
                    QMessageBox::Ok);
    box.exec();
    boxOpen = false;
}

bool exceptionBoxOpen() { return boxOpen; }
