#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A calibration as the main window shows it: a few lines beside the preview
// say what to do (sit as usual, face the screen) and count down, then how
// far the face judge has gathered.

#include <QObject>

#include "judges/calibration_steps.h"

class QLabel;
class QWidget;

class CalibrationLead : public QObject {
    Q_OBJECT

public:
    // Follows `steps` in `window`.
    CalibrationLead(QWidget& window, const judges::CalibrationSteps& steps);
    ~CalibrationLead() override;

    // The lines beside the preview, for a look.
    const QLabel& guide() const { return *lines; }

private:
    void refresh();

    const judges::CalibrationSteps& steps;
    QLabel* lines;  // a child of the window
};
