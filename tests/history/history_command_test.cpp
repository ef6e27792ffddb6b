// --history says when no history is being kept now, and why.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_command.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Passed in as the reason and searched for word for word in the output, so the tests do not depend
// on how the sentence around it is built.
const QString kWhy = QStringLiteral("it is switched off (history=off in /x/sitback.conf)");

// The database is never created, so the notice and the words for an empty history must both
// appear, the notice first. Neither is an error: the exit code stays 0.
TEST(HistoryCommand, SaysFirstThatNothingIsBeingKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite3"));
    const history::CommandOutput output =
        history::printHistory(path, false, QDate(2027, 1, 3), kWhy);
    EXPECT_EQ(output.exitCode, 0);
    EXPECT_TRUE(output.standardOutput.startsWith(QStringLiteral("No history is being kept now: ") +
                                                 kWhy + QStringLiteral(".\n")))
        << output.standardOutput.toStdString();
    EXPECT_TRUE(output.standardOutput.contains(QStringLiteral("No history yet")));
}

// Runs the command twice, without and with a reason, and wants the same standard output. A notice
// among the rows would break whatever reads them as CSV, so it goes to standard error.
TEST(HistoryCommand, CsvKeepsItsRowsAndSaysItOnStandardError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite3"));
    const history::CommandOutput plain = history::printHistory(path, true, QDate(2027, 1, 3));
    const history::CommandOutput output =
        history::printHistory(path, true, QDate(2027, 1, 3), kWhy);
    EXPECT_EQ(output.standardOutput, plain.standardOutput);
    EXPECT_TRUE(output.standardError.contains(kWhy)) << output.standardError.toStdString();
}

// Without the last argument there is no reason to tell, so neither output may carry the notice.
TEST(HistoryCommand, KeptHistorySaysNothingMore) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite3"));
    const history::CommandOutput output = history::printHistory(path, false, QDate(2027, 1, 3));
    EXPECT_FALSE(output.standardOutput.contains(QStringLiteral("being kept")));
    EXPECT_TRUE(output.standardError.isEmpty());
}

}  // namespace
