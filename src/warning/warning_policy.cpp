// When the warning shows and goes: the spell too close, the delay, the ending.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "warning/warning_policy.h"

namespace warning {

// Converts the warning settings to and from their words, and decides from tick times when a
// warning shows or goes. The policy remembers when the spell began and when the last too-close
// tick came; the notice pace is handed a spell's start and uses it to tell spells apart. The
// parsers return nullopt for a word they don't know.
std::string_view warningEndsName(WarningEnds ends) {
    return ends == WarningEnds::Back ? "back" : "countdown";
}

std::optional<WarningEnds> parseWarningEnds(std::string_view name) {
    if (name == "countdown") return WarningEnds::Countdown;
    if (name == "back") return WarningEnds::Back;
    return std::nullopt;
}

std::string_view warningStyleName(WarningStyle style) {
    switch (style) {
        case WarningStyle::Dim:
            return "dim";
        case WarningStyle::Border:
            return "border";
        case WarningStyle::Notice:
            return "notice";
        case WarningStyle::Full:
            break;
    }
    return "full";
}

std::optional<WarningStyle> parseWarningStyle(std::string_view name) {
    // Matching goes through warningStyleName, so each word is spelt once; a style missing from
    // this list would have a name that never parses.
    for (const WarningStyle style :
         {WarningStyle::Full, WarningStyle::Dim, WarningStyle::Border, WarningStyle::Notice}) {
        if (name == warningStyleName(style)) return style;
    }
    return std::nullopt;
}

std::string quietWhenText(QuietWhen quiet) {
    std::string text;
    const auto add = [&text](bool on, const char* name) {
        if (!on) return;
        if (!text.empty()) text += ',';
        text += name;
    };
    add(quiet.fullscreen, "fullscreen");
    add(quiet.sharing, "sharing");
    add(quiet.battery, "battery");
    return text;
}

std::optional<QuietWhen> parseQuietWhen(std::string_view text) {
    QuietWhen quiet;
    // One word is taken per pass: "sharing, battery" gives "sharing", then " battery", trimmed.
    // Empty words are skipped, but one unknown word rejects the whole text.
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view word = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
        while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
        if (word == "fullscreen") {
            quiet.fullscreen = true;
        } else if (word == "sharing") {
            quiet.sharing = true;
        } else if (word == "battery") {
            quiet.battery = true;
        } else if (!word.empty()) {
            return std::nullopt;
        }
    }
    return quiet;
}

bool NoticePace::sendFor(Clock::time_point spell, Clock::time_point now) {
    if (noticedSpell == spell) return false;
    // A refusal here leaves the spell unmarked, so it can still get its notice later: after one
    // sent at 0 s, a spell begun at 50 s is granted at 60 s if it still lasts.
    if (lastSent && now - *lastSent < kNoticeInterval) return false;
    noticedSpell = spell;
    lastSent = now;
    return true;
}

WarningStep WarningPolicy::decide(Clock::time_point now, bool tooClose, bool shown) {
    if (tooClose) {
        // A break of more than a second starts a new spell.
        if (!lastTooClose || now - *lastTooClose > kSpellBreak) spellBegan = now;
        // Stored only after the break check, which needs the previous tick's time.
        lastTooClose = now;
        // With a delay of 2 s and a spell begun at 10 s, every too-close tick from 12 s on returns
        // Show, not just the first.
        if (now - *spellBegan >= currentRule.warnAfter) return WarningStep::Show;
        return WarningStep::None;
    }
    // Good ticks leave lastTooClose alone, so its age is the time spent back.
    if (shown && currentRule.ends == WarningEnds::Back &&
        (!lastTooClose || now - *lastTooClose >= kSpellBreak)) {
        return WarningStep::Hide;
    }
    return WarningStep::None;
}

}  // namespace warning
