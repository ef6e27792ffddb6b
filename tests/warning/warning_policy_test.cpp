// The warning's policy over clips of judgements: when the warning shows and goes.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "warning/warning_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using warning::Clock;
using warning::WarningEnds;
using warning::WarningPolicy;
using warning::WarningRule;
using warning::WarningStep;

// A clip: stretches of ticks (100 ms apart), too close or not, in order.
struct Stretch {
    bool tooClose;
    int ticks;
};
using Clip = std::vector<Stretch>;

// Fine for a second, then these stretches, then fine for ten seconds.
Clip clip(std::initializer_list<Stretch> middle) {
    Clip result{{false, 10}};
    result.insert(result.end(), middle);
    result.push_back({false, 100});
    return result;
}

std::string seconds(int ms) {
    return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
}

// Runs `clip` through the policy and a warning window as the program has
// it: shown by the tick, and (ending by countdown) hidden by its own
// one-second timer on the fourth tick after it showed, which runs before a
// tick due at the same moment. Returns "show 1.0, hide 5.0, ...".
std::string run(const Clip& clip, WarningRule rule) {
    WarningPolicy policy(rule);
    const Clock::time_point start{};
    std::string events;
    const auto note = [&](const char* what, int at) {
        if (!events.empty()) events += ", ";
        events += what + std::string(" ") + seconds(at);
    };
    bool shown = false;
    int countdownEnds = 0;
    int at = 0;
    for (const Stretch& stretch : clip) {
        for (int i = 0; i < stretch.ticks; ++i, at += 100) {
            if (shown && rule.ends == WarningEnds::Countdown && at >= countdownEnds) {
                shown = false;
                note("hide", countdownEnds);
            }
            switch (policy.decide(start + std::chrono::milliseconds(at), stretch.tooClose, shown)) {
                case WarningStep::Show:
                    if (!shown) {
                        shown = true;
                        countdownEnds = at + 4000;
                        note("show", at);
                    }
                    break;
                case WarningStep::Hide:
                    EXPECT_TRUE(shown) << "hidden while not shown at " << seconds(at);
                    shown = false;
                    note("hide", at);
                    break;
                case WarningStep::None:
                    break;
            }
        }
    }
    EXPECT_FALSE(shown) << "still shown at the clip's end";
    return events;
}

struct ClipCase {
    const char* clipName;
    int warnAfterSeconds;
    WarningEnds ends;
    const char* events;
};

const Clip& clipNamed(std::string_view name) {
    static const Clip fine{{false, 100}};
    static const Clip half = clip({{true, 5}});
    static const Clip three = clip({{true, 30}});
    static const Clip longSpell = clip({{true, 200}});
    // Leaning in with a half-second break: still one spell.
    static const Clip flicker = clip({{true, 20}, {false, 5}, {true, 35}});
    // Two spells, a break of more than a second between them.
    static const Clip broken = clip({{true, 15}, {false, 15}, {true, 20}});
    if (name == "fine") return fine;
    if (name == "half") return half;
    if (name == "three") return three;
    if (name == "long") return longSpell;
    if (name == "flicker") return flicker;
    return broken;
}

class ClipTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipTest, ShowsAndHides) {
    const ClipCase& c = GetParam();
    const WarningRule rule{std::chrono::seconds(c.warnAfterSeconds), c.ends};
    EXPECT_EQ(run(clipNamed(c.clipName), rule), c.events);
}

constexpr auto kCountdown = WarningEnds::Countdown;
constexpr auto kBack = WarningEnds::Back;

INSTANTIATE_TEST_SUITE_P(
    Clips, ClipTest,
    ::testing::Values(
        // Fine all along: never a warning.
        ClipCase{"fine", 0, kCountdown, ""}, ClipCase{"fine", 0, kBack, ""},
        ClipCase{"fine", 10, kCountdown, ""},
        // Half a second too close: the default warns for four seconds;
        // ending when back, a second after the last too-close tick; any
        // delay keeps quiet.
        ClipCase{"half", 0, kCountdown, "show 1.0, hide 5.0"},
        ClipCase{"half", 0, kBack, "show 1.0, hide 2.4"}, ClipCase{"half", 2, kCountdown, ""},
        ClipCase{"half", 2, kBack, ""}, ClipCase{"half", 5, kCountdown, ""},
        // Three seconds too close (1.0 to 3.9).
        ClipCase{"three", 0, kCountdown, "show 1.0, hide 5.0"},
        ClipCase{"three", 0, kBack, "show 1.0, hide 4.9"},
        ClipCase{"three", 2, kCountdown, "show 3.0, hide 7.0"},
        ClipCase{"three", 2, kBack, "show 3.0, hide 4.9"}, ClipCase{"three", 5, kCountdown, ""},
        ClipCase{"three", 5, kBack, ""}, ClipCase{"three", 10, kBack, ""},
        // Twenty seconds too close (1.0 to 20.9): the countdown shows
        // again on the tick that follows its end; ending when back, the
        // warning stays up all along.
        ClipCase{"long", 0, kCountdown,
                 "show 1.0, hide 5.0, show 5.0, hide 9.0, show 9.0, hide 13.0, show 13.0, "
                 "hide 17.0, show 17.0, hide 21.0"},
        ClipCase{"long", 0, kBack, "show 1.0, hide 21.9"},
        ClipCase{"long", 2, kCountdown,
                 "show 3.0, hide 7.0, show 7.0, hide 11.0, show 11.0, hide 15.0, show 15.0, "
                 "hide 19.0, show 19.0, hide 23.0"},
        ClipCase{"long", 2, kBack, "show 3.0, hide 21.9"},
        ClipCase{"long", 5, kCountdown,
                 "show 6.0, hide 10.0, show 10.0, hide 14.0, show 14.0, hide 18.0, show 18.0, "
                 "hide 22.0"},
        ClipCase{"long", 5, kBack, "show 6.0, hide 21.9"},
        ClipCase{"long", 10, kCountdown,
                 "show 11.0, hide 15.0, show 15.0, hide 19.0, show 19.0, hide 23.0"},
        ClipCase{"long", 10, kBack, "show 11.0, hide 21.9"},
        // Too close 1.0 to 2.9 and 3.5 to 6.9: the half-second between
        // keeps the spell, and a short break keeps a warning that ends
        // when back.
        ClipCase{"flicker", 0, kCountdown, "show 1.0, hide 5.0, show 5.0, hide 9.0"},
        ClipCase{"flicker", 0, kBack, "show 1.0, hide 7.9"},
        ClipCase{"flicker", 2, kCountdown, "show 3.5, hide 7.5"},
        ClipCase{"flicker", 2, kBack, "show 3.5, hide 7.9"},
        ClipCase{"flicker", 5, kCountdown, "show 6.0, hide 10.0"},
        ClipCase{"flicker", 5, kBack, "show 6.0, hide 7.9"},
        ClipCase{"flicker", 10, kCountdown, ""},
        // Too close 1.0 to 2.4 and 4.0 to 5.9: the break of 1.6 s starts a
        // new spell, so neither lasts two seconds.
        ClipCase{"broken", 0, kCountdown, "show 1.0, hide 5.0, show 5.0, hide 9.0"},
        ClipCase{"broken", 0, kBack, "show 1.0, hide 3.4, show 4.0, hide 6.9"},
        ClipCase{"broken", 2, kCountdown, ""}, ClipCase{"broken", 2, kBack, ""}));

// The delay counts from the first too-close tick of the spell, to the tick.
TEST(WarningPolicyTest, DelayCountsFromTheSpellsFirstTick) {
    WarningPolicy policy({2s, WarningEnds::Countdown});
    const Clock::time_point t0{};
    EXPECT_EQ(policy.decide(t0, true, false), WarningStep::None);
    EXPECT_EQ(policy.spellStart(), t0);
    EXPECT_EQ(policy.decide(t0 + 1000ms, true, false), WarningStep::None);
    EXPECT_EQ(policy.decide(t0 + 1999ms, true, false), WarningStep::None);
    EXPECT_EQ(policy.decide(t0 + 2000ms, true, false), WarningStep::Show);
    // A break of exactly a second keeps the spell; a longer one ends it.
    EXPECT_EQ(policy.decide(t0 + 3000ms, true, true), WarningStep::Show);
    EXPECT_EQ(policy.decide(t0 + 4001ms, true, false), WarningStep::None);
    EXPECT_EQ(policy.spellStart(), t0 + 4001ms);
}

// A warning up that the policy never saw come (the rule changed meanwhile)
// ends once the person is back, when it ends that way.
TEST(WarningPolicyTest, BackEndsAWarningItDidNotRaise) {
    WarningPolicy policy({0ms, WarningEnds::Back});
    EXPECT_EQ(policy.decide(Clock::time_point{}, false, true), WarningStep::Hide);
    WarningPolicy countdown;
    EXPECT_EQ(countdown.decide(Clock::time_point{}, false, true), WarningStep::None);
}

TEST(WarningPolicyTest, EndsNames) {
    EXPECT_EQ(warning::parseWarningEnds("countdown"), WarningEnds::Countdown);
    EXPECT_EQ(warning::parseWarningEnds("back"), WarningEnds::Back);
    EXPECT_EQ(warning::parseWarningEnds("Back"), std::nullopt);
    EXPECT_EQ(warning::parseWarningEnds(""), std::nullopt);
    EXPECT_EQ(warning::warningEndsName(WarningEnds::Back), "back");
    EXPECT_EQ(warning::warningEndsName(WarningEnds::Countdown), "countdown");
}

}  // namespace

namespace {

// The notice style: the policy's answers over a clip, a notice sent where
// the pace allows; returns the seconds at which notices went.
std::string notices(const std::vector<std::pair<int, int>>& spells, int warnAfterSeconds) {
    // spells: [from, to) in tenths of a second, too close; fine between.
    WarningPolicy policy({std::chrono::seconds(warnAfterSeconds), WarningEnds::Countdown});
    warning::NoticePace pace;
    const Clock::time_point start{};
    std::string sent;
    const int end = spells.back().second + 10;
    for (int tenth = 0; tenth < end; ++tenth) {
        bool tooClose = false;
        for (const auto& [from, to] : spells) tooClose = tooClose || (tenth >= from && tenth < to);
        const Clock::time_point now = start + std::chrono::milliseconds(tenth * 100);
        if (policy.decide(now, tooClose, false) == WarningStep::Show &&
            pace.sendFor(*policy.spellStart(), now)) {
            if (!sent.empty()) sent += ", ";
            sent += std::to_string(tenth / 10);
        }
    }
    return sent;
}

TEST(NoticePaceTest, OneASpellAndAtMostOneAMinute) {
    // A spell of five minutes: one notice.
    EXPECT_EQ(notices({{10, 3010}}, 0), "1");
    // Spells 30 s apart: the second is too soon.
    EXPECT_EQ(notices({{10, 50}, {310, 350}}, 0), "1");
    // A minute and more apart: each gets one.
    EXPECT_EQ(notices({{10, 50}, {620, 660}, {1300, 1310}}, 0), "1, 62, 130");
    // With a delay, a spell shorter than it gets none.
    EXPECT_EQ(notices({{10, 25}, {700, 760}}, 2), "72");
}

TEST(WarningStyleNames, RoundTrip) {
    for (const auto style : {warning::WarningStyle::Full, warning::WarningStyle::Dim,
                             warning::WarningStyle::Border, warning::WarningStyle::Notice}) {
        EXPECT_EQ(warning::parseWarningStyle(warning::warningStyleName(style)), style);
    }
    EXPECT_EQ(warning::parseWarningStyle("blur"), std::nullopt);
}

}  // namespace

namespace {

TEST(QuietWhenTest, TextRoundTrip) {
    using warning::QuietWhen;
    EXPECT_EQ(warning::parseQuietWhen(""), QuietWhen{});
    EXPECT_EQ(warning::parseQuietWhen("battery, fullscreen"), (QuietWhen{true, false, true}));
    EXPECT_EQ(warning::parseQuietWhen("sharing,"), (QuietWhen{false, true, false}));
    EXPECT_EQ(warning::parseQuietWhen("films"), std::nullopt);
    EXPECT_EQ(warning::quietWhenText({true, true, true}), "fullscreen,sharing,battery");
    EXPECT_EQ(warning::quietWhenText({}), "");
}

}  // namespace
