// Every kind of face judge problem has its words in English and in Korean.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_problem.h"

#include "support/reason_table.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using face::Problem;
using Kind = face::ProblemKind;

QString s(const char* text) { return QString::fromUtf8(text); }

// A problem of each kind, and which of its arguments the Korean names (the
// English names them all).
const struct {
    // The arguments stand in the order the kind expects. The package names differ from row to row,
    // so a text naming another row's package does not match.
    Problem problem;
    // Goes to expectWords beside the full argument list. For ModuleFileDamaged that is one of
    // three: the Korean is held to pkg-b, while the path and the reason are asked of the English.
    QStringList korean;
} kEveryKind[] = {
    {Problem{Kind::NotInstalled, {s("pkg-a")}}, {s("pkg-a")}},
    {Problem{Kind::ModuleFileDamaged, {s("/m/a.so"), s("it is cut short"), s("pkg-b")}},
     {s("pkg-b")}},
    {Problem{Kind::ModuleNotLoaded, {s("/m/b.so"), s("undefined symbol"), s("pkg-c")}},
     {s("pkg-c")}},
    {Problem{Kind::NotAModule, {s("/m/c.so"), s("pkg-d")}}, {s("pkg-d")}},
    {Problem{Kind::WrongVersion, {s("/m/d.so"), s("41"), s("42"), s("pkg-e")}}, {s("pkg-e")}},
    {Problem{Kind::LacksFunction, {s("/m/e.so"), s("43"), s("pkg-f")}}, {s("pkg-f")}},
    {Problem{Kind::ModelNotMade, {s("model unreadable"), s("pkg-g")}}, {s("pkg-g")}},
    {Problem{Kind::MarkUnremovable, {s("/s/mark-1"), s("Permission denied"), s("/s")}},
     {s("/s/mark-1"), s("/s")}},
    {Problem{Kind::EarlierStartEnded, {s("pkg-h")}}, {s("pkg-h")}},
    {Problem{Kind::SlowLoad, {s("12.5"), s("pkg-i")}}, {s("pkg-i")}},
    {Problem{Kind::ProbeNoPipe, {s("pkg-j")}}, {s("pkg-j")}},
    {Problem{Kind::ProbeTimedOut, {s("20"), s("pkg-k")}}, {s("pkg-k")}},
    {Problem{Kind::ProbeSignalled, {s("11"), s("Segmentation fault"), s("pkg-l")}}, {s("pkg-l")}},
    {Problem{Kind::ProbeExited, {s("3"), s("pkg-m")}}, {s("pkg-m")}},
    {Problem{Kind::NoAnswer, {s("7.5"), s("pkg-n")}}, {s("7.5"), s("pkg-n")}},
};

TEST(FaceProblemWords, EveryKindIsInTheTableOnce) {
    std::set<int> kinds;
    for (const auto& row : kEveryKind) {
        // insert gives false in second for a kind already in the set, so a row copied without
        // changing its kind fails here.
        EXPECT_TRUE(kinds.insert(static_cast<int>(row.problem.kind)).second);
    }
    // Kinds are taken to count up from 0 without gaps: fifteen rows need a last kind of 14. A kind
    // added at the end, with kLastProblemKind moved to it, fails here until it has a row.
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(face::kLastProblemKind) + 1);
}

TEST(FaceProblemWords, EveryKindSaysItInBothLanguages) {
    std::set<QString> englishes;
    for (const auto& row : kEveryKind) {
        // Rows carry no name, so a failure inside expectWords is told by the kind's number.
        SCOPED_TRACE(static_cast<int>(row.problem.kind));
        const QString english = face::inEnglish(row.problem);
        support::expectWords(english, face::inKorean(row.problem), row.problem.args, row.korean);
        EXPECT_TRUE(englishes.insert(english).second) << english.toStdString();
    }
}

// A probe's line is read back as the problem it printed; anything else is
// no problem of ours.
TEST(FaceProblemWords, AProbesLineComesBackAsItsProblem) {
    for (const auto& row : kEveryKind) {
        const std::optional<Problem> back = face::fromLine(face::toLine(row.problem));
        // Ends the test before an empty optional is dereferenced below.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->kind, row.problem.kind);
        // List equality covers order and length as well as the texts.
        EXPECT_EQ(back->args, row.problem.args);
    }
    // In turn: nothing, plain words, a kind above the last, a kind below 0, and JSON that is an
    // array instead of an object.
    for (const char* line : {"", "the face judge module cannot be loaded", "{\"kind\":999}",
                             "{\"kind\":-1}", "[1,2]"}) {
        EXPECT_FALSE(face::fromLine(line)) << line;
    }
}

}  // namespace
