#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The sampling tick's warning step: the policy (warning/warning_policy.h)
// fed each tick's judgement and the clock, its answer applied to the
// warning window.

#include <functional>

#include "warning/warning_policy.h"

class TForm2;

// The warning's line while it waits for the person to sit back.
inline constexpr char kUntilBackText[] = "물러나 앉으면 사라집니다.";

class WarningControl {
public:
    // Which rule the tick follows. A warning up that ends otherwise now is
    // ended, so it never waits for an ending it no longer has.
    void setRule(const warning::WarningRule& rule, TForm2* warning);
    const warning::WarningRule& rule() const { return policy.rule(); }

    // One tick's step on `warning` (null: none). Returns whether the
    // warning came up anew.
    bool tick(TForm2* warning, bool tooClose);

    // Where the time comes from; the steady clock but in tests.
    std::function<warning::Clock::time_point()> clock = [] { return warning::Clock::now(); };

private:
    warning::WarningPolicy policy;
};

// Shows the warning (or brings it to the front) without its countdown:
// it stays until the tick ends it.
void showUntilBack(TForm2& warning);
