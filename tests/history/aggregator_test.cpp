// Ticks and pauses into minute rows: boundaries, zones, daylight saving, suspend, clock set back.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <string>
#include <vector>

#include "history/minute_aggregator.h"

using common::JudgeKind;
using history::ClockReading;
using history::HistoryState;
using history::LocalLabel;
using history::MinuteAggregator;
using history::MinuteRow;

namespace {

using State = HistoryState;

// Wall-clock milliseconds of a UTC time, "2027-01-02T10:00:00.000".
std::int64_t utc(const char* text) {
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    // The text carries no offset, so fromString reads it as local time. setTimeZone keeps the date
    // and the time of day and changes only the zone, which makes the result the same on a machine
    // in any zone.
    time.setTimeZone(QTimeZone::utc());
    return time.toMSecsSinceEpoch();
}

// Gives the label that the aggregator asks for: the local day as one decimal number and the local
// hour. 2027-01-02 becomes 2027 * 10000 + 1 * 100 + 2 = 20270102. The minute is counted from 1970
// in UTC, so only the zone decides which day and hour it falls in.
LocalLabel labelIn(const QTimeZone& zone, std::int64_t minute) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(minute * 60, zone);
    return {local.date().year() * 10000 + local.date().month() * 100 + local.date().day(),
            local.time().hour()};
}

// One event fed to the aggregator. The kind decides which fields the test reads: a Tick uses
// state, at and warning, a Span uses state, at and to, and a Zone uses zone alone. The rest keep
// their defaults and are ignored.
struct Step {
    enum Kind { Tick, Span, Zone } kind;
    State state = State::Fine;
    // The wall clock first, then the steady clock, both in milliseconds. The wall clock picks the
    // minute and the steady clock measures the time lived, so a case can move one without the
    // other.
    ClockReading at;
    ClockReading to;  // Span: its end
    bool warning = false;
    QByteArray zone;  // Zone: an IANA id or "UTC+09:00"
};

// The steady reading is given apart from the wall time and need not agree with it; the suspend and
// set-back cases depend on that.
Step tick(State state, const char* wall, std::int64_t steady, bool warning = false) {
    return {Step::Tick, state, {utc(wall), steady}, {}, warning, {}};
}
Step span(State state, const char* fromWall, std::int64_t fromSteady, const char* toWall,
          std::int64_t toSteady) {
    return {Step::Span, state, {utc(fromWall), fromSteady}, {utc(toWall), toSteady}, false, {}};
}
Step zone(const char* id) { return {Step::Zone, State::Fine, {}, {}, false, id}; }

// One row a case must produce. The day and hour are local to the zone in force when the row was
// begun, while the minute is UTC, so the two may differ by a day.
struct Expected {
    // Without seconds; the test appends ":00.000" before it is parsed.
    const char* minute;  // UTC, "2027-01-02T10:00"
    int day;
    int hour;
    // Only the states that got time. The test compares the whole array, so time counted under a
    // state missing here fails the case.
    std::vector<std::pair<State, std::int64_t>> ms;
    int warnings = 0;
};

// A zone to start in, the events in order, and the rows they must leave. The name becomes part of
// the test's name, so it has to be unique and made of letters, digits and underscores.
struct Case {
    std::string name;
    const char* startZone;
    std::vector<Step> steps;
    std::vector<Expected> rows;  // all rows, in the order they were finished
};

// Ten ticks 100 ms apart within the second `second`, steady from `steady`.
std::vector<Step> tenTicks(State state, const char* second, std::int64_t steady) {
    std::vector<Step> steps;
    for (int i = 0; i < 10; ++i) {
        // Both clocks advance by the same 100 ms, so no gap or jump comes into play.
        steps.push_back(
            {Step::Tick, state, {utc(second) + 100 * i, steady + 100 * i}, {}, false, {}});
    }
    return steps;
}

// The rule behind the expected numbers: a tick adds the steady time since the reading before it,
// at most 1000 ms, to its own state and its own minute. The first tick has nothing before it and
// counts 100 ms, as does one whose steady clock went back. A span instead is laid over the minutes
// it covers.
std::vector<Case> cases() {
    std::vector<Case> all;
    // Ten ticks have only nine gaps between them: 9 * 100 ms, and 100 ms for the first tick, make
    // the 1000.
    all.push_back({"TicksOfOneSecondInOneRow",
                   "UTC",
                   tenTicks(State::Fine, "2027-01-02T10:00:05.000", 0),
                   {{"2027-01-02T10:00", 20270102, 10, {{State::Fine, 1000}}}}});
    // The time goes to the state of the tick that ends the gap. TooClose arrives at 100, 200 and
    // 500, so it gets 3 * 100 ms although its ticks are not all in a row. Two of the three carry a
    // warning, hence the 2.
    all.push_back({"EachStateItsOwnTime",
                   "UTC",
                   {tick(State::Fine, "2027-01-02T10:00:05.000", 0),
                    tick(State::TooClose, "2027-01-02T10:00:05.100", 100, true),
                    tick(State::TooClose, "2027-01-02T10:00:05.200", 200),
                    tick(State::TooFar, "2027-01-02T10:00:05.300", 300),
                    tick(State::NoCamera, "2027-01-02T10:00:05.400", 400),
                    tick(State::TooClose, "2027-01-02T10:00:05.500", 500, true)},
                   {{"2027-01-02T10:00",
                     20270102,
                     10,
                     {{State::Fine, 100},
                      {State::TooClose, 300},
                      {State::TooFar, 100},
                      {State::NoCamera, 100}},
                     2}}});
    // The gap from 59.950 to 00.050 lies across the boundary but is not split: all 100 ms go to
    // 10:01, the minute of the later tick. 10:00 keeps the first tick's 100 ms and the 100 ms up
    // to 59.950.
    all.push_back({"MinuteBoundary",
                   "UTC",
                   {tick(State::Fine, "2027-01-02T10:00:59.850", 0),
                    tick(State::Fine, "2027-01-02T10:00:59.950", 100),
                    tick(State::TooClose, "2027-01-02T10:01:00.050", 200)},
                   {{"2027-01-02T10:00", 20270102, 10, {{State::Fine, 200}}},
                    {"2027-01-02T10:01", 20270102, 10, {{State::TooClose, 100}}}}});
    // 15:00 UTC is midnight at nine hours ahead, so two ticks 100 ms apart land on different days:
    // hour 23 of the 2nd and hour 0 of the 3rd.
    all.push_back({"LocalMidnightInTokyo",
                   "UTC+09:00",
                   {tick(State::Fine, "2027-01-02T14:59:59.950", 0),
                    tick(State::Fine, "2027-01-02T15:00:00.050", 100)},
                   {{"2027-01-02T14:59", 20270102, 23, {{State::Fine, 100}}},
                    {"2027-01-02T15:00", 20270103, 0, {{State::Fine, 100}}}}});
    // Berlin, 2027-10-31: 03:00 CEST becomes 02:00 CET at 01:00 UTC; the
    // hour from 2 to 3 is lived twice and both land in hour 2.
    all.push_back({"DaylightSavingEndsHourTwoTwice",
                   "Europe/Berlin",
                   {tick(State::Fine, "2027-10-31T00:59:59.950", 0),
                    tick(State::TooClose, "2027-10-31T01:00:00.050", 100),
                    tick(State::TooClose, "2027-10-31T01:59:59.950", 3'599'900),
                    tick(State::Fine, "2027-10-31T02:00:00.050", 3'600'000)},
                   {{"2027-10-31T00:59", 20271031, 2, {{State::Fine, 100}}},
                    {"2027-10-31T01:00", 20271031, 2, {{State::TooClose, 100}}},
                    {"2027-10-31T01:59", 20271031, 2, {{State::TooClose, 1000}}},
                    {"2027-10-31T02:00", 20271031, 3, {{State::Fine, 100}}}}});
    // Berlin, 2027-03-28: 02:00 CET becomes 03:00 CEST at 01:00 UTC.
    all.push_back({"DaylightSavingBeginsHourTwoSkipped",
                   "Europe/Berlin",
                   {tick(State::Fine, "2027-03-28T00:59:59.950", 0),
                    tick(State::Fine, "2027-03-28T01:00:00.050", 100)},
                   {{"2027-03-28T00:59", 20270328, 1, {{State::Fine, 100}}},
                    {"2027-03-28T01:00", 20270328, 3, {{State::Fine, 100}}}}});
    // Flying from Tokyo to Berlin: the minutes lived in Tokyo keep Tokyo's
    // day and hour, the later ones take Berlin's.
    all.push_back({"TimeZoneChangedOnTheWay",
                   "UTC+09:00",
                   {tick(State::Fine, "2027-01-02T14:30:00.000", 0),
                    tick(State::Fine, "2027-01-02T14:30:00.100", 100), zone("Europe/Berlin"),
                    tick(State::Fine, "2027-01-02T14:31:00.000", 200),
                    tick(State::Fine, "2027-01-02T14:30:59.950", 300)},
                   {{"2027-01-02T14:30", 20270102, 23, {{State::Fine, 200}}},
                    {"2027-01-02T14:31", 20270102, 15, {{State::Fine, 100}}},
                    {"2027-01-02T14:30", 20270102, 15, {{State::Fine, 100}}}}});
    // The steady clock stops while the machine sleeps: three hours of wall
    // clock, one tick of time.
    all.push_back({"SuspendIsAGap",
                   "UTC",
                   {tick(State::Fine, "2027-01-02T10:00:00.000", 0),
                    tick(State::Fine, "2027-01-02T13:00:00.000", 100)},
                   {{"2027-01-02T10:00", 20270102, 10, {{State::Fine, 100}}},
                    {"2027-01-02T13:00", 20270102, 13, {{State::Fine, 100}}}}});
    // A process stopped for an hour (both clocks ran on): one long tick,
    // counted as kLongestTick.
    all.push_back({"StoppedProcessCountsOneLongTickAtMost",
                   "UTC",
                   {tick(State::TooClose, "2027-01-02T10:00:00.000", 0),
                    tick(State::TooClose, "2027-01-02T11:00:00.000", 3'600'000)},
                   {{"2027-01-02T10:00", 20270102, 10, {{State::TooClose, 100}}},
                    {"2027-01-02T11:00", 20270102, 11, {{State::TooClose, 1000}}}}});
    // Set back three minutes: the earlier minute gets a row again, and
    // only the time lived since then.
    all.push_back({"ClockSetBackCountsOnlyWhatIsLived",
                   "UTC",
                   {tick(State::Fine, "2027-01-02T10:05:30.000", 0),
                    tick(State::Fine, "2027-01-02T10:05:30.100", 100),
                    tick(State::Fine, "2027-01-02T10:02:30.200", 200),
                    tick(State::Fine, "2027-01-02T10:02:30.300", 300)},
                   {{"2027-01-02T10:05", 20270102, 10, {{State::Fine, 200}}},
                    {"2027-01-02T10:02", 20270102, 10, {{State::Fine, 200}}}}});
    // Steady clocks never go back; if one seemed to, nothing is counted.
    all.push_back({"SteadyClockBackwardsCountsNothing",
                   "UTC",
                   {tick(State::Fine, "2027-01-02T10:00:00.000", 500),
                    tick(State::Fine, "2027-01-02T10:00:00.100", 400)},
                   {{"2027-01-02T10:00", 20270102, 10, {{State::Fine, 100}}}}});
    // A pause of 100 s laid over the minutes it covered; the tick after it
    // starts a new run in the pause's last minute.
    all.push_back(
        {"PauseSpansMinutes",
         "UTC",
         {tick(State::Fine, "2027-01-02T10:00:29.900", 0),
          span(State::Paused, "2027-01-02T10:00:30.000", 100, "2027-01-02T10:02:10.000", 100'100),
          tick(State::Fine, "2027-01-02T10:02:10.050", 100'150)},
         {{"2027-01-02T10:00", 20270102, 10, {{State::Fine, 100}, {State::Paused, 30'000}}},
          {"2027-01-02T10:01", 20270102, 10, {{State::Paused, 60'000}}},
          {"2027-01-02T10:02", 20270102, 10, {{State::Paused, 10'000}, {State::Fine, 100}}}}});
    // Locked, then the laptop slept: only the awake minute is counted.
    all.push_back(
        {"LockedThenSuspended",
         "UTC",
         {span(State::Locked, "2027-01-02T10:00:00.000", 0, "2027-01-02T18:00:00.000", 60'000)},
         {{"2027-01-02T10:00", 20270102, 10, {{State::Locked, 60'000}}}}});
    return all;
}

class Aggregation : public testing::TestWithParam<Case> {};

// Plays the steps of a case in order, then takes all rows at once and compares them one by one
// with the expected ones. The judge is the same for every tick and is not compared here.
TEST_P(Aggregation, MinuteRows) {
    const Case& c = GetParam();
    QTimeZone zone(QByteArray(c.startZone));
    // A machine without zone data cannot make Europe/Berlin. Stopping here names that cause
    // instead of reporting wrong labels later.
    ASSERT_TRUE(zone.isValid()) << c.startZone << ": no time zone data";
    // The zone is captured by reference, so a Zone step changes the labels given from then on. It
    // is declared before the aggregator and therefore outlives it.
    MinuteAggregator aggregator([&zone](std::int64_t minute) { return labelIn(zone, minute); });
    for (const Step& step : c.steps) {
        switch (step.kind) {
            case Step::Tick:
                aggregator.tick(step.state, step.warning, JudgeKind::Skin, step.at);
                break;
            case Step::Span:
                aggregator.span(step.state, step.at, step.to);
                break;
            case Step::Zone:
                // Only rows begun after this take the new zone. In TimeZoneChangedOnTheWay the row
                // of 14:30 is still open here and is finished by the next tick, yet must keep hour
                // 23, so its label has to be fixed when the row is begun.
                zone = QTimeZone(step.zone);
                ASSERT_TRUE(zone.isValid());
                break;
        }
    }
    // This takes the row still open as well; otherwise the last minute of each case would be
    // missing.
    const std::vector<MinuteRow> rows = aggregator.takeAll();
    // An assertion that stops the test, because the loop below uses the same index into both
    // lists.
    ASSERT_EQ(rows.size(), c.rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Expected& want = c.rows[i];
        SCOPED_TRACE(want.minute);
        // Back from text to the minute's number: milliseconds since 1970 divided by 60'000. The
        // seconds are zero, so nothing is rounded.
        EXPECT_EQ(rows[i].minute, utc((std::string(want.minute) + ":00.000").c_str()) / 60'000);
        EXPECT_EQ(rows[i].label, (LocalLabel{want.day, want.hour}));
        MinuteRow expected;
        for (auto [state, ms] : want.ms) expected.in(state) = ms;
        EXPECT_EQ(rows[i].ms, expected.ms);
        EXPECT_EQ(rows[i].warnings, want.warnings);
    }
    // Taking the rows also removes them, so none can be handed out, and later written, twice.
    EXPECT_TRUE(aggregator.takeAll().empty());
}

INSTANTIATE_TEST_SUITE_P(Clocks, Aggregation, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// TEST builds on the plain testing::Test, not on the class Aggregation above, and the table's
// tests run under the prefix Clocks, so the names do not clash.
TEST(Aggregation, FinishedRowsAreTakenOnceAndTheOpenOneStays) {
    MinuteAggregator aggregator([](std::int64_t) { return LocalLabel{20270102, 10}; });
    // 50 ms before the minute ends. The row is begun but not finished, so takeFinished has nothing
    // to give yet.
    aggregator.tick(State::Fine, false, JudgeKind::Face, {utc("2027-01-02T10:00:59.950"), 0});
    EXPECT_TRUE(aggregator.takeFinished().empty());
    // The first tick of the next minute is what finishes the row before it; no timer does.
    aggregator.tick(State::NoFace, false, JudgeKind::Face, {utc("2027-01-02T10:01:00.050"), 100});
    const std::vector<MinuteRow> finished = aggregator.takeFinished();
    ASSERT_EQ(finished.size(), 1U);
    EXPECT_EQ(finished[0].judge, JudgeKind::Face);
    EXPECT_TRUE(aggregator.takeFinished().empty());
    // Taking the finished row must leave 10:01 in place with its 100 ms. The pointer is checked
    // first because the next line follows it.
    ASSERT_NE(aggregator.openRow(), nullptr);
    EXPECT_EQ(aggregator.openRow()->in(State::NoFace), 100);
    // Clearing drops the open row too, so a later takeAll finds nothing.
    aggregator.clear();
    EXPECT_EQ(aggregator.openRow(), nullptr);
    EXPECT_TRUE(aggregator.takeAll().empty());
}

// Integer division in C++ rounds towards zero, which would put -1 ms into minute 0 together with
// the first minute of 1970. Rounding down keeps every minute 60'000 ms long: -60'000 to -1 is
// minute -1, and -60'001 already belongs to minute -2.
TEST(Aggregation, MinutesBefore1970RoundDown) {
    EXPECT_EQ(history::minuteOf(0), 0);
    EXPECT_EQ(history::minuteOf(59'999), 0);
    EXPECT_EQ(history::minuteOf(-1), -1);
    EXPECT_EQ(history::minuteOf(-60'000), -1);
    EXPECT_EQ(history::minuteOf(-60'001), -2);
}

}  // namespace
