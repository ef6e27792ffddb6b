// When the warning shows and goes: the spell too close, the delay, the ending.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "warning/warning_policy.h"

namespace warning {

std::string_view warningEndsName(WarningEnds ends) {
    return ends == WarningEnds::Back ? "back" : "countdown";
}

std::optional<WarningEnds> parseWarningEnds(std::string_view name) {
    if (name == "countdown") return WarningEnds::Countdown;
    if (name == "back") return WarningEnds::Back;
    return std::nullopt;
}

WarningStep WarningPolicy::decide(Clock::time_point now, bool tooClose, bool shown) {
    if (tooClose) {
        // A break of more than a second starts a new spell.
        if (!lastTooClose || now - *lastTooClose > kSpellBreak) spellBegan = now;
        lastTooClose = now;
        if (now - *spellBegan >= currentRule.warnAfter) return WarningStep::Show;
        return WarningStep::None;
    }
    if (shown && currentRule.ends == WarningEnds::Back &&
        (!lastTooClose || now - *lastTooClose >= kSpellBreak)) {
        return WarningStep::Hide;
    }
    return WarningStep::None;
}

}  // namespace warning
