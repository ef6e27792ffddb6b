// Every kind of history problem has its words in English and in Korean.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_words.h"

#include "support/reason_table.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using history::Problem;
using Kind = history::ProblemKind;

// Lets the table below hold plain literals; they are read as UTF-8.
QString s(const char* text) { return QString::fromUtf8(text); }

// A problem of each kind, and which of its arguments the Korean names
// (SQLite's and the C library's English words are the command line's).
const struct {
    // The arguments stand in the order the kind expects: the path first, then the new path or the
    // system's own words, where there are any.
    Problem problem;
    QStringList korean;
} kEveryKind[] = {
    {Problem{Kind::FolderNotMade, {s("/s/a")}}, {s("/s/a")}},
    {Problem{Kind::NotAFile, {s("/s/b.sqlite3")}}, {s("/s/b.sqlite3")}},
    {Problem{Kind::NotAFolder, {s("/s/c")}}, {s("/s/c")}},
    {Problem{Kind::OtherUsers, {s("/s/d")}}, {s("/s/d")}},
    {Problem{Kind::OpenToOthers, {s("/s/e"), s("Operation not permitted")}}, {s("/s/e")}},
    {Problem{Kind::Damaged, {s("/s/f.sqlite3")}}, {s("/s/f.sqlite3")}},
    {Problem{Kind::DamagedNotMoved, {s("/s/g.sqlite3")}}, {s("/s/g.sqlite3")}},
    {Problem{Kind::MovedAside, {s("/s/h.sqlite3"), s("/s/h.sqlite3.damaged-1")}},
     {s("/s/h.sqlite3"), s("/s/h.sqlite3.damaged-1")}},
    {Problem{Kind::Locked, {s("/s/i.sqlite3")}}, {s("/s/i.sqlite3")}},
    {Problem{Kind::NotOpened, {s("/s/j.sqlite3"), s("unable to open database file")}},
     {s("/s/j.sqlite3")}},
    {Problem{Kind::NotRead, {s("/s/k.sqlite3"), s("disk I/O error")}}, {s("/s/k.sqlite3")}},
    {Problem{Kind::NotWritten, {s("/s/l.sqlite3"), s("the disk is full")}}, {s("/s/l.sqlite3")}},
    {Problem{Kind::NotEmptied, {s("/s/m.sqlite3"), s("database is locked")}}, {s("/s/m.sqlite3")}},
};

// insert reports false for a kind already seen, so a repeated row fails at once. The count then
// has to reach the last kind's number plus one, as the kinds are counted from 0: a table one row
// short fails too. A new kind therefore needs a row here, and kLastProblemKind must move along
// with it.
TEST(HistoryProblemWords, EveryKindIsInTheTableOnce) {
    std::set<int> kinds;
    for (const auto& row : kEveryKind) {
        EXPECT_TRUE(kinds.insert(static_cast<int>(row.problem.kind)).second);
    }
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(history::kLastProblemKind) + 1);
}

// Hands both sentences to the shared check with all the arguments and the shorter list for the
// Korean, since the two languages are not held to the same arguments.
TEST(HistoryProblemWords, EveryKindSaysItInBothLanguages) {
    std::set<QString> englishes;
    for (const auto& row : kEveryKind) {
        // The rows have no names, so a failure is traced by the kind's number.
        SCOPED_TRACE(static_cast<int>(row.problem.kind));
        const QString english = history::inEnglish(row.problem);
        support::expectWords(english, history::inKorean(row.problem), row.problem.args, row.korean);
        // No two rows may give the same English sentence. Whole sentences are compared, with their
        // arguments filled in.
        EXPECT_TRUE(englishes.insert(english).second) << english.toStdString();
    }
}

}  // namespace
