// The tick's warning step: the policy's answer applied in the style chosen.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/warning_control.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>

#include "windows/Unit1.h"
#include "windows/Unit2.h"
#include "windows/fullscreen_check.h"
#include "windows/warning_log.h"
#include "windows/warning_notice.h"
#include "windows/warning_overlay.h"

using warning::WarningEnds;
using warning::WarningStyle;

// Each tick asks the policy whether to show, hide or leave the warning, and carries the answer out
// on the surface that activeStyle names: the TForm2 window, an overlay or a notice. currentStyle
// is the style chosen; activeStyle follows it, or drops to Notice while quiet. end() runs before
// activeStyle changes, because isShown() looks only at the active style's surface and would lose
// sight of the old one. The overlay and the notice sender are made when first needed.
WarningControl::WarningControl() : fullScreenNow(anotherWindowIsFullScreen) {}
WarningControl::~WarningControl() = default;
WarningControl::WarningControl(WarningControl&&) noexcept = default;
WarningControl& WarningControl::operator=(WarningControl&&) noexcept = default;

void WarningControl::setRule(const warning::WarningRule& rule, TForm2* warning) {
    const bool endsChanged = rule.ends != policy.rule().ends;
    policy.setRule(rule);
    if (endsChanged) end(warning);
}

void WarningControl::setStyle(WarningStyle style, TForm2* warning) {
    if (style == currentStyle) return;
    end(warning);
    currentStyle = style;
    activeStyle = style;
    // An overlay's look is fixed when it is made, so going from Dim to Border needs a new one.
    overlayShown.reset();
}

void WarningControl::setQuietWhen(warning::QuietWhen quiet) {
    quietWhen = quiet;
    if (quiet.fullscreen) followFullScreen();
}

WarningStyle WarningControl::styleNow() {
    // Notice is already the quiet style, so the full-screen question need not be asked.
    if (currentStyle == WarningStyle::Notice) return currentStyle;
    const bool quiet = (quietWhen.sharing && screenShared) ||
                       (quietWhen.fullscreen && fullScreenNow && fullScreenNow());
    return quiet ? WarningStyle::Notice : currentStyle;
}

bool WarningControl::isShown(const TForm2* warning) const {
    switch (activeStyle) {
        case WarningStyle::Full:
            return warning && warning->isVisible();
        case WarningStyle::Dim:
        case WarningStyle::Border:
            return overlayShown && overlayShown->isShown();
        case WarningStyle::Notice:
            return noticeSender && noticeSender->isOpen();
    }
    return false;
}

bool WarningControl::tick(TForm2* warning, bool tooClose) {
    // Only the Full style needs the window; the other styles carry on with a null `warning`.
    if (!warning && currentStyle == WarningStyle::Full) return false;
    const warning::Clock::time_point now = clock();
    // Quiet or not is looked at only when a warning may show or is up.
    if (tooClose || isShown(warning)) {
        // With Dim chosen, a program going full screen while the warning is up ends the overlay
        // here, and the rest of the tick works on the notice.
        if (const WarningStyle style = styleNow(); style != activeStyle) {
            end(warning);
            activeStyle = style;
        }
    }
    // Read after a possible switch, so the policy is told about the surface now in use.
    const bool shown = isShown(warning);
    switch (policy.decide(now, tooClose, shown)) {
        case warning::WarningStep::Show:
            if (!shown) qCDebug(lcWarning, "raised");
            // show() runs even when the warning is already up, but only one that was not up before
            // counts as new.
            return show(warning, now) && !shown;
        case warning::WarningStep::Hide:
            end(warning);
            break;
        case warning::WarningStep::None:
            break;
    }
    return false;
}

bool WarningControl::show(TForm2* warning, warning::Clock::time_point now) {
    const bool untilBack = policy.rule().ends == WarningEnds::Back;
    switch (activeStyle) {
        case WarningStyle::Full:
            if (untilBack) {
                showUntilBack(*warning);
            } else {
                showTooCloseWarning(*warning);
            }
            return true;
        case WarningStyle::Dim:
        case WarningStyle::Border:
            if (!overlayShown) {
                overlayShown = std::make_unique<WarningOverlay>(
                    activeStyle == WarningStyle::Dim ? OverlayLook::Dim : OverlayLook::Border,
                    everyScreen);
            }
            overlayShown->show(!untilBack, QString::fromUtf8(kUntilBackText));
            return true;
        case WarningStyle::Notice:
            if (!noticeSender) noticeSender = std::make_unique<WarningNotice>();
            // Without a spell start, the spell is taken to begin now. False comes back when the
            // sender holds the notice back, so the tick reports nothing new.
            return noticeSender->tooClose(policy.spellStart().value_or(now), now, untilBack);
    }
    return false;
}

// Ends all three surfaces, not just the active one, so callers need not know which is up; those
// never made are skipped.
void WarningControl::end(TForm2* warning) {
    if (warning) warning->Dismiss();
    if (overlayShown) overlayShown->end();
    if (noticeSender) noticeSender->end();
}

void showUntilBack(TForm2& warning) {
    // A countdown still running from before keeps going; none is started.
    if (!warning.isVisible()) warning.Label1->setText(QString::fromUtf8(kUntilBackText));
    warning.show();
    warning.bringToFront();
    centreWarningMessage(*warning.Label1, *warning.Label2, warning.screen()->size());
}
