#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// When the warning shows and when it goes, from each tick's judgement and
// the clock: the person's choices of delay and ending, as plain logic.
//
// A spell too close is a run of too-close ticks with no break of more than
// a second between them. The warning comes once the spell has lasted the
// delay (none by default: the first too-close tick). It then ends either
// by its own countdown (the default: the window hides itself after four
// seconds, and the next too-close tick shows it again), or once the person
// has been back at a good distance for a second, staying up meanwhile
// however long they stay too close.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace warning {

using Clock = std::chrono::steady_clock;

enum class WarningEnds {
    Countdown,  // the window's countdown ends it
    Back,       // the person sitting back for a second ends it
};

// "countdown" and "back", as on the command line and in the settings file.
std::string_view warningEndsName(WarningEnds ends);
std::optional<WarningEnds> parseWarningEnds(std::string_view name);

// How the warning is shown: the black full-screen window; a dimming or a
// frame that input passes through; a desktop notification.
enum class WarningStyle { Full, Dim, Border, Notice };

// "full", "dim", "border" and "notice".
std::string_view warningStyleName(WarningStyle style);
std::optional<WarningStyle> parseWarningStyle(std::string_view name);

// When the warning keeps quiet (a notice at most): another program's
// window is full screen, the screen is shared (the desktop's do-not-disturb
// says so), the machine runs on battery (watching pauses then).
struct QuietWhen {
    bool fullscreen = false;
    bool sharing = false;
    bool battery = false;
    friend bool operator==(const QuietWhen&, const QuietWhen&) = default;
};
// "fullscreen,sharing,battery" (any of them, in any order; "" for none).
std::string quietWhenText(QuietWhen quiet);
std::optional<QuietWhen> parseQuietWhen(std::string_view text);

// The longest delay taken: an hour too close is no longer a moment's lean.
inline constexpr int kMaximumWarnAfterSeconds = 3600;
// The delays the menu offers.
inline constexpr int kOfferedWarnAfterSeconds[] = {0, 2, 5, 10};

struct WarningRule {
    std::chrono::milliseconds warnAfter{0};
    WarningEnds ends = WarningEnds::Countdown;
    friend bool operator==(const WarningRule&, const WarningRule&) = default;
};

// A break in a spell too close longer than this ends the spell; being back
// this long ends a warning that ends when the person is back.
inline constexpr std::chrono::milliseconds kSpellBreak{1000};

enum class WarningStep {
    None,
    Show,  // show the warning, or bring the one up to the front
    Hide,  // end the warning now
};

class WarningPolicy {
public:
    explicit WarningPolicy(WarningRule rule = {}) : currentRule(rule) {}

    // A new rule: the spell so far still counts.
    void setRule(WarningRule rule) { currentRule = rule; }
    const WarningRule& rule() const { return currentRule; }

    // One tick: `tooClose` its judgement, `shown` whether the warning is up
    // now. Ticks come in time order.
    WarningStep decide(Clock::time_point now, bool tooClose, bool shown);

    // The current spell too close, if any: when it began.
    std::optional<Clock::time_point> spellStart() const { return spellBegan; }

private:
    WarningRule currentRule;
    std::optional<Clock::time_point> spellBegan;
    std::optional<Clock::time_point> lastTooClose;
};

// The notice style's pace: one notice a spell too close, never more than
// one a minute.
inline constexpr std::chrono::seconds kNoticeInterval{60};
class NoticePace {
public:
    // Whether to send a notice now for the spell that began at `spell`;
    // true counts as sent.
    bool sendFor(Clock::time_point spell, Clock::time_point now);

private:
    std::optional<Clock::time_point> noticedSpell;
    std::optional<Clock::time_point> lastSent;
};

}  // namespace warning
