#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// --history, --history --csv and --forget-history: the history printed or
// deleted without a display. English, for the command line.

#include <QDate>
#include <QString>

namespace history {

struct CommandOutput {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// Today's and the last 7 days' summary, or (csv) every day kept as rows.
// No history yet is no error. A damaged file is told and left alone.
// `notKept`, when not empty, says why no history is being kept now: told
// first (on standard error for csv, which scripts read).
CommandOutput printHistory(const QString& path, bool csv, QDate today,
                           const QString& notKept = QString());
// Deletes every minute (a running program may go on writing to the same
// file) and the copies of a damaged file moved aside.
CommandOutput forgetHistory(const QString& path);

}  // namespace history
