#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The history summed for a person: today by hour, the last 30 days by day,
// and the same as text (--history) and as comma-separated rows
// (--history --csv).

#include <QDate>
#include <QString>

#include <array>
#include <vector>

#include "history/history_store.h"

namespace history {

inline constexpr int kSummaryDays = 30;

// yyyymmdd, as the database keeps days, and back.
int dayNumber(QDate date);
QDate dateOfDay(int day);

struct HistorySummary {
    QDate today;
    Totals todayTotals;
    std::array<Totals, 24> todayHours{};
    // The kSummaryDays days up to today, oldest first, each of them (a day
    // without minutes all zeros); today is the last.
    std::vector<DayTotals> lastDays;
};

// Reads the summary for `today` from an open store.
HistorySummary summarize(HistoryStore& store, QDate today);

// Minutes too close per hour judged; 0 without time judged.
double tooCloseMinutesPerHour(const Totals& totals);
// Share of `part` in the time judged, in whole percent.
int sharePercent(std::int64_t part, const Totals& totals);

// Today's summary and the last 7 days', in English, for the command line.
QString formatSummaryText(const HistorySummary& summary);
// A header and one row per day, in seconds:
//   day,judged_s,fine_s,too_close_s,too_far_s,no_face_s,paused_s,no_camera_s,locked_s,warnings
QString formatDaysCsv(const std::vector<DayTotals>& days);

}  // namespace history
