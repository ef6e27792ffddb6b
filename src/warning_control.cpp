// The tick's warning step: the policy's answer applied to the warning window.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "warning_control.h"

#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "Unit1.h"
#include "Unit2.h"

// Carries the policy's step over to the warning window. Whether a warning is up is read from the
// window at each tick, not remembered here, so one that has gone by itself counts as down. A new
// delay alone leaves a warning up.
void WarningControl::setRule(const warning::WarningRule& rule, TForm2* warning) {
    const bool endsChanged = rule.ends != policy.rule().ends;
    policy.setRule(rule);
    if (endsChanged && warning) warning->Dismiss();
}

bool WarningControl::tick(TForm2* warning, bool tooClose) {
    if (!warning) return false;
    const bool shown = warning->isVisible();
    switch (policy.decide(clock(), tooClose, shown)) {
        case warning::WarningStep::Show:
            if (policy.rule().ends == warning::WarningEnds::Back) {
                showUntilBack(*warning);
            } else {
                showTooCloseWarning(*warning);
            }
            // Show repeats while the spell lasts, so only the tick that found the window hidden
            // reports a new warning.
            return !shown;
        case warning::WarningStep::Hide:
            warning->Dismiss();
            break;
        case warning::WarningStep::None:
            break;
    }
    return false;
}

void showUntilBack(TForm2& warning) {
    // A countdown still running from before keeps going; none is started.
    if (!warning.isVisible()) warning.Label1->setText(QString::fromUtf8(kUntilBackText));
    // Must follow the visibility test above, which would otherwise never set the text.
    warning.show();
    warning.bringToFront();
    centreWarningMessage(*warning.Label1, *warning.Label2, warning.screen()->size());
}
