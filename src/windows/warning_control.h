#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The sampling tick's warning step: the policy (warning/warning_policy.h)
// fed each tick's judgement and the clock, its answer applied to the
// warning in the style chosen: the full-screen window (TForm2), a dimming
// or a frame that input passes through (warning_overlay.h), or a desktop
// notification (warning_notice.h).

#include <functional>
#include <memory>

#include "warning/warning_policy.h"

class TForm2;
class WarningNotice;
class WarningOverlay;

// The warning's line while it waits for the person to sit back.
inline constexpr char kUntilBackText[] = "물러나 앉으면 사라집니다.";

class WarningControl {
public:
    WarningControl();
    ~WarningControl();
    WarningControl(WarningControl&&) noexcept;
    WarningControl& operator=(WarningControl&&) noexcept;

    // Which rule the tick follows. A warning up that ends otherwise now is
    // ended, so it never waits for an ending it no longer has.
    void setRule(const warning::WarningRule& rule, TForm2* warning);
    const warning::WarningRule& rule() const { return policy.rule(); }

    // How the warning is shown, on the primary screen or on every screen;
    // a warning up in another style ends.
    void setStyle(warning::WarningStyle style, TForm2* warning);
    warning::WarningStyle style() const { return currentStyle; }
    void setEveryScreen(bool every) { everyScreen = every; }

    // When to keep quiet: while it holds, the warning is a notice at most.
    // (Battery is the desktop parts' to apply: watching pauses.)
    void setQuietWhen(warning::QuietWhen quiet);
    warning::QuietWhen quietRule() const { return quietWhen; }
    // The desktop says the screen is shared or recorded (do not disturb).
    void setSharing(bool sharing) { screenShared = sharing; }
    // Whether another program is full screen; asked only on ticks that
    // may show or keep a warning. Tests replace it.
    std::function<bool()> fullScreenNow;

    // One tick's step on `warning` (the full style's window; null: none).
    // Returns whether a warning came up anew.
    bool tick(TForm2* warning, bool tooClose);

    // Ends the warning up, whatever its style (a pause, a lock).
    void end(TForm2* warning);

    // Whether the warning is up in the style in use.
    bool isShown(const TForm2* warning) const;

    // The dimming or frame in use, once shown; the notice sender, once
    // used. For tests.
    WarningOverlay* overlay() const { return overlayShown.get(); }
    WarningNotice* notice() const { return noticeSender.get(); }

    // Where the time comes from; the steady clock but in tests.
    std::function<warning::Clock::time_point()> clock = [] { return warning::Clock::now(); };

private:
    bool show(TForm2* warning, warning::Clock::time_point now);
    // The style this tick shows in: the one chosen, or the notice while
    // keeping quiet.
    warning::WarningStyle styleNow();

    warning::WarningPolicy policy;
    warning::WarningStyle currentStyle = warning::WarningStyle::Full;
    bool everyScreen = false;
    warning::QuietWhen quietWhen;
    bool screenShared = false;
    warning::WarningStyle activeStyle = warning::WarningStyle::Full;  // as last shown
    std::unique_ptr<WarningOverlay> overlayShown;
    std::unique_ptr<WarningNotice> noticeSender;
};

// Shows the warning (or brings it to the front) without its countdown:
// it stays until the tick ends it.
void showUntilBack(TForm2& warning);
