// A made-up history of many working days, written into a database.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "generated_history.h"

#include <QDateTime>
#include <QTimeZone>

#include <vector>

#include "history/history_store.h"
#include "history/history_summary.h"

namespace testing_history {

// The same arguments give the same pattern, as nothing here is random. Each day has 10 hours of 60
// rows, so 90 days return 54'000.
int generateHistory(const QString& path, QDate today, int days) {
    using history::HistoryState;
    history::HistoryStore store(path);
    // The store's clock stands just after the last row, 17:59 of today, so no row lies in its
    // future.
    const QDateTime now(today, QTime(18, 0));
    if (store.openForWriting(now.toMSecsSinceEpoch()) != history::HistoryStore::Outcome::Done) {
        return 0;
    }
    int written = 0;
    // Oldest day first; d is the number of days before today and ends at 0.
    for (int d = days - 1; d >= 0; --d) {
        const QDate date = today.addDays(-d);
        std::vector<history::MinuteRow> rows;
        for (int hour = 8; hour < 18; ++hour) {
            for (int minute = 0; minute < 60; ++minute) {
                const QDateTime local(date, QTime(hour, minute));
                history::MinuteRow row;
                row.minute = local.toSecsSinceEpoch() / 60;
                row.label = {history::dayNumber(date), hour};
                // Lunch away, afternoons closer, some days worse than others.
                const int seed = (d * 7 + hour * 13 + minute) % 60;
                if (hour == 12) {
                    row.in(HistoryState::NoFace) = 60'000;
                } else {
                    // Over an hour the seed takes each value from 0 to 59 once, so these limits
                    // are minutes per hour. With d = 3 at 14:00, 8 + 3 * 2 = 14 minutes are too
                    // close, 4 too far and 42 fine.
                    const int close = (hour >= 14 ? 8 : 3) + d % 5 * 2;
                    const int far = 4;
                    row.in(HistoryState::TooClose) = seed < close ? 60'000 : 0;
                    row.in(HistoryState::TooFar) = seed >= close && seed < close + far ? 60'000 : 0;
                    row.in(HistoryState::Fine) = seed >= close + far ? 60'000 : 0;
                    // Seed 0 comes once an hour and is always below close, so a warning falls in a
                    // minute too close. One hour in four goes without.
                    row.warnings = seed == 0 && (hour + d) % 4 != 0 ? 1 : 0;
                }
                row.judge = common::JudgeKind::Skin;
                rows.push_back(row);
            }
        }
        // One write for each day. A failure returns 0 even when earlier days were already written.
        if (store.write(rows) != history::HistoryStore::Outcome::Done) return 0;
        written += static_cast<int>(rows.size());
    }
    return written;
}

}  // namespace testing_history
