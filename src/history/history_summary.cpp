// The history summed by hour and day, and told as text or comma-separated rows.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_summary.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace history {

namespace {

// Gathers the stored sums by day and by hour into one HistorySummary, and writes such sums as an
// English table or as comma-separated rows. summarize is the one place here that asks the store;
// the two format functions work from values already in memory. Durations stay in milliseconds
// until they are written, so totals and rates come from unrounded values and the rounding to whole
// seconds happens last. Nothing is kept between calls.
QString clockText(std::int64_t ms) {
    const std::int64_t seconds = (ms + 500) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString dayText(int day) { return dateOfDay(day).toString(Qt::ISODate); }

}  // namespace

// Later dates give larger numbers, so these may be compared, but not subtracted: 20240301 -
// 20240229 is 72, though the days are neighbours.
int dayNumber(QDate date) { return date.year() * 10000 + date.month() * 100 + date.day(); }

// For 20240305 the month is 202403 % 100 = 3. Digits that make no date, such as 20240230, give an
// invalid QDate.
QDate dateOfDay(int day) { return QDate(day / 10000, day / 100 % 100, day % 100); }

HistorySummary summarize(HistoryStore& store, QDate today) {
    HistorySummary summary;
    summary.today = today;
    const QDate first = today.addDays(1 - kSummaryDays);
    // Time zones reach 14 hours either way: two days' margin before the
    // first day's UTC start is enough for minutes lived anywhere.
    const std::int64_t since =
        first.addDays(-2).startOfDay(QTimeZone::utc()).toSecsSinceEpoch() / 60;
    // The loop below pairs these rows with the calendar in one pass, so it needs them oldest first
    // and one row a day.
    const std::vector<DayTotals> found = store.days(dayNumber(first), dayNumber(today), since);
    auto next = found.begin();
    for (QDate date = first; date <= today; date = date.addDays(1)) {
        DayTotals day{dayNumber(date), {}};
        // The iterator moves on only when its date comes up; until then the day keeps its zeros.
        // With rows for the 3rd and the 5th, the 4th comes out empty.
        if (next != found.end() && next->day == day.day) day.totals = (next++)->totals;
        summary.lastDays.push_back(day);
    }
    summary.todayTotals = summary.lastDays.back().totals;
    const std::int64_t todaySince =
        today.addDays(-2).startOfDay(QTimeZone::utc()).toSecsSinceEpoch() / 60;
    summary.todayHours = store.hours(dayNumber(today), todaySince);
    return summary;
}

double tooCloseMinutesPerHour(const Totals& totals) {
    const std::int64_t watched = totals.watchedMs();
    if (watched <= 0) return 0;
    // The unit cancels out: 5 minutes too close in 20 judged gives 60 * 5 / 20 = 15.
    return 60.0 * static_cast<double>(totals.in(HistoryState::TooClose)) /
           static_cast<double>(watched);
}

int sharePercent(std::int64_t part, const Totals& totals) {
    const std::int64_t watched = totals.watchedMs();
    if (watched <= 0) return 0;
    // Each share is rounded by itself, so they need not add up to 100: three equal parts give 33
    // each, 99 together.
    return static_cast<int>(
        std::lround(100.0 * static_cast<double>(part) / static_cast<double>(watched)));
}

QString formatSummaryText(const HistorySummary& summary) {
    const Totals& t = summary.todayTotals;
    auto part = [&](const char* name, HistoryState state) {
        return QStringLiteral("%1 %2 (%3%)")
            .arg(QLatin1String(name), clockText(t.in(state)))
            .arg(sharePercent(t.in(state), t));
    };
    QString text =
        QStringLiteral("Today, %1: judged %2: %3, %4, %5, %6; %7 %8\n")
            .arg(summary.today.toString(Qt::ISODate), clockText(t.watchedMs()),
                 part("fine", HistoryState::Fine), part("too close", HistoryState::TooClose),
                 part("too far", HistoryState::TooFar), part("away", HistoryState::NoFace))
            .arg(t.warnings)
            .arg(t.warnings == 1 ? QStringLiteral("warning") : QStringLiteral("warnings"));
    text += QStringLiteral("  not judged: paused %1, no camera %2, screen locked %3\n")
                .arg(clockText(t.in(HistoryState::Paused)), clockText(t.in(HistoryState::NoCamera)),
                     clockText(t.in(HistoryState::Locked)));
    text += QStringLiteral(
        "Last 7 days:\n  day         judged   too close  min too close/h  "
        "warnings\n");
    Totals week;
    // The cap keeps the iterator from stepping before the first day when the summary holds fewer
    // than seven.
    const auto firstOfWeek =
        summary.lastDays.end() - std::min<qsizetype>(7, summary.lastDays.size());
    for (auto day = firstOfWeek; day != summary.lastDays.end(); ++day) {
        const Totals& d = day->totals;
        // The week's rate comes from the summed times, not from the mean of the daily rates: 10
        // minutes in 60 and 10 in 600 give 1.8 an hour, not 5.5.
        week += d;
        // The widths 9, 15 and 8 are the lengths of the last three headings, so a changed heading
        // needs its width changed here and in the 7 days row.
        text += QStringLiteral("  %1  %2  %3  %4  %5\n")
                    .arg(dayText(day->day), clockText(d.watchedMs()).rightJustified(7),
                         clockText(d.in(HistoryState::TooClose)).rightJustified(9))
                    .arg(tooCloseMinutesPerHour(d), 15, 'f', 1)
                    .arg(d.warnings, 8);
    }
    text += QStringLiteral("  7 days      %1  %2  %3  %4\n")
                .arg(clockText(week.watchedMs()).rightJustified(7),
                     clockText(week.in(HistoryState::TooClose)).rightJustified(9))
                .arg(tooCloseMinutesPerHour(week), 15, 'f', 1)
                .arg(week.warnings, 8);
    return text;
}

QString formatDaysCsv(const std::vector<DayTotals>& days) {
    QString text = QStringLiteral(
        "day,judged_s,fine_s,too_close_s,too_far_s,no_face_s,paused_s,no_camera_s,locked_s,"
        "warnings\n");
    for (const DayTotals& day : days) {
        text += dayText(day.day) + QLatin1Char(',') +
                QString::number((day.totals.watchedMs() + 500) / 1000);
        // The columns come out in the order of the ms array, which the header line above must
        // match.
        for (std::int64_t ms : day.totals.ms) {
            text += QLatin1Char(',') + QString::number((ms + 500) / 1000);
        }
        text += QLatin1Char(',') + QString::number(day.totals.warnings) + QLatin1Char('\n');
    }
    return text;
}

}  // namespace history
