// The history summed for today and the last days, as text and as comma-separated rows.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include "history/history_summary.h"

using history::HistoryState;
using history::HistoryStore;
using history::MinuteRow;

namespace {

// Builds one minute's row with time in a single state, so a minute shared by two states takes two
// rows. The minute is counted from the epoch in UTC, while the label carries the day and hour as
// given; both come from the same arguments and so agree whatever the machine's time zone.
MinuteRow rowAt(QDate day, int hour, int minute, HistoryState state, std::int64_t ms,
                int warnings = 0) {
    MinuteRow row;
    row.minute = QDateTime(day, QTime(hour, minute), QTimeZone::utc()).toSecsSinceEpoch() / 60;
    row.label = {history::dayNumber(day), hour};
    row.in(state) = ms;
    row.warnings = warnings;
    return row;
}

// Writes a fixed set of rows to a store in a temporary directory, then checks the same data three
// ways: as summary numbers, as text and as comma-separated days. The dates are fixed, so the
// expected strings can be written out in full.
TEST(Summary, TodayByHourAndTheLastDaysEachOfThem) {
    QTemporaryDir dir;
    HistoryStore store(dir.path() + QStringLiteral("/history.sqlite3"));
    const QDate today(2027, 1, 2);
    // The opening time is 23:00 on the test's own day, not the clock's. An ASSERT ends the test
    // here, as nothing below means anything without a store.
    ASSERT_EQ(
        store.openForWriting(QDateTime(today, QTime(23, 0), QTimeZone::utc()).toMSecsSinceEpoch()),
        HistoryStore::Outcome::Done);
    // The two rows for 9:00 share a minute and must both count: 45 s fine and 15 s too close. The
    // last two lie 3 and 40 days back, one inside the summary's days and one before them.
    ASSERT_EQ(store.write({rowAt(today, 9, 0, HistoryState::Fine, 45'000),
                           rowAt(today, 9, 0, HistoryState::TooClose, 15'000, 2),
                           rowAt(today, 9, 1, HistoryState::TooFar, 60'000),
                           rowAt(today, 14, 0, HistoryState::NoFace, 60'000),
                           rowAt(today, 14, 1, HistoryState::Paused, 60'000),
                           rowAt(today.addDays(-3), 10, 0, HistoryState::TooClose, 60'000, 1),
                           rowAt(today.addDays(-40), 10, 0, HistoryState::TooClose, 60'000)}),
              HistoryStore::Outcome::Done);

    const history::HistorySummary summary = history::summarize(store, today);
    EXPECT_EQ(summary.todayHours[9].in(HistoryState::Fine), 45'000);
    EXPECT_EQ(summary.todayHours[9].in(HistoryState::TooClose), 15'000);
    EXPECT_EQ(summary.todayHours[14].in(HistoryState::NoFace), 60'000);
    // 45 + 15 + 60 + 60 s; the paused minute is left out.
    EXPECT_EQ(summary.todayTotals.watchedMs(), 180'000);
    EXPECT_EQ(summary.todayTotals.warnings, 2);
    ASSERT_EQ(summary.lastDays.size(), size_t(history::kSummaryDays));
    EXPECT_EQ(summary.lastDays.back().day, 20270102);
    // Today is the last entry, and 4 December to 2 January is 30 days with both ends counted.
    EXPECT_EQ(summary.lastDays.front().day, 20261204);
    // Today is at kSummaryDays - 1, so three days earlier is at kSummaryDays - 4.
    EXPECT_EQ(summary.lastDays[history::kSummaryDays - 4].totals.warnings, 1);
    // A day without rows still has its entry, with zero totals.
    EXPECT_EQ(summary.lastDays[0].totals.minutes, 0);
    // 15 s too close in 3 min judged: 5 minutes an hour, 8 percent.
    EXPECT_DOUBLE_EQ(history::tooCloseMinutesPerHour(summary.todayTotals), 5.0);
    EXPECT_EQ(history::sharePercent(15'000, summary.todayTotals), 8);

    const QString text = history::formatSummaryText(summary);
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "Today, 2027-01-02: judged 0:03:00: fine 0:00:45 (25%), too close 0:00:15 (8%), too far "
        "0:01:00 (33%), away 0:01:00 (33%); 2 warnings\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("paused 0:01:00")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("  2026-12-30  0:01:00    0:01:00             60.0         1\n")))
        << text.toStdString();
    // Each day's line starts with two spaces and the year. Seven are listed, days without rows
    // among them, since fewer than seven have any.
    EXPECT_EQ(text.count(QStringLiteral("\n  20")), 7);

    // The bounds are day numbers wide enough to take in every day here. Unlike the summary, this
    // gives only days that have rows, and the one 40 days back is among them.
    const QString csv = history::formatDaysCsv(store.days(0, 99999999, 0));
    EXPECT_EQ(csv, QStringLiteral("day,judged_s,fine_s,too_close_s,too_far_s,no_face_s,paused_s,"
                                  "no_camera_s,locked_s,warnings\n"
                                  "2026-11-23,60,0,60,0,0,0,0,0,0\n"
                                  "2026-12-30,60,0,60,0,0,0,0,0,1\n"
                                  "2027-01-02,180,45,15,60,60,60,0,0,2\n"));
}

}  // namespace

// One warning is a warning, not "1 warnings".
TEST(SummaryText, OneWarningInTheSingular) {
    history::HistorySummary summary;
    summary.today = QDate(2027, 1, 3);
    // Zero takes the plural too. The newline in the expected text keeps "1 warning" from matching
    // "1 warnings".
    for (const int warnings : {0, 1, 2}) {
        summary.todayTotals.warnings = warnings;
        const QString text = history::formatSummaryText(summary);
        const QString expected = warnings == 1 ? QStringLiteral("; 1 warning\n")
                                               : QStringLiteral("; %1 warnings\n").arg(warnings);
        EXPECT_TRUE(text.contains(expected)) << text.toStdString();
    }
}
