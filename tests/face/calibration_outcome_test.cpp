// Every kind of calibration outcome has its words in English and in Korean.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/calibration_outcome.h"

#include "settings/settings_words.h"

#include "support/reason_table.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using face::CalibrationOutcome;
using Kind = face::OutcomeKind;

// Decodes the literal as UTF-8 whatever the locale.
QString s(const char* text) { return QString::fromUtf8(text); }

// The table and the tests below both build outcomes from these two problems, so a changed argument
// here reaches both.
const face::Problem kProblem{face::ProblemKind::NotInstalled, {s("pkg-z")}};
const settings::Problem kNotStored{settings::ProblemKind::Damaged, {s("/c/sitback.conf")}};

// An outcome of each kind, and which of its arguments the Korean names.
const struct {
    CalibrationOutcome outcome;
    // What the Korean sentence is expected to name. It stays empty for JudgeCannotRun and
    // NotStored, whose details, such as the settings file's path, are arguments of the nested
    // problem and not of the outcome.
    QStringList korean;
} kEveryKind[] = {
    {CalibrationOutcome{Kind::StoredHead, {s("71.2"), s("83.4"), s("90.1"), s("640x480")}},
     {s("71.2"), s("83.4"), s("90.1"), s("640x480")}},
    {CalibrationOutcome{Kind::Stored, {s("83.4"), s("90.1"), s("640x480")}},
     {s("83.4"), s("90.1"), s("640x480")}},
    {CalibrationOutcome{Kind::StoredAcross, {s("81.5"), s("320x240")}}, {s("81.5"), s("320x240")}},
    {CalibrationOutcome{Kind::TooBusy, {s("9"), s("30")}}, {s("9"), s("30")}},
    {CalibrationOutcome{Kind::NoFace}, {}},
    {CalibrationOutcome{Kind::FewFaces, {s("4"), s("12")}}, {s("4"), s("12")}},
    {CalibrationOutcome{Kind::Moved, {s("27 %")}}, {s("27 %")}},
    {CalibrationOutcome{Kind::SizeChanged}, {}},
    {CalibrationOutcome{Kind::FewPictures, {s("3"), s("60")}}, {s("3"), s("60")}},
    {CalibrationOutcome{Kind::NoPicture, {s("45")}}, {s("45")}},
    {CalibrationOutcome{Kind::JudgeCannotRun, {}, kProblem}, {}},
    {CalibrationOutcome{Kind::NotStored, {}, std::nullopt, kNotStored}, {}},
};

TEST(CalibrationOutcomeWords, EveryKindIsInTheTableOnce) {
    std::set<int> kinds;
    for (const auto& row : kEveryKind) {
        // insert() gives false in second for a kind already there, so a repeated row fails here.
        EXPECT_TRUE(kinds.insert(static_cast<int>(row.outcome.kind)).second);
    }
    // Catches a kind without a row. It counts on the kinds being numbered from 0 without gaps up
    // to kLastOutcomeKind: the 12 rows pass when that is 11. A kind added at the end needs both a
    // row and a new kLastOutcomeKind.
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(face::kLastOutcomeKind) + 1);
}

TEST(CalibrationOutcomeWords, EveryKindSaysItInBothLanguages) {
    for (const auto& row : kEveryKind) {
        // Names the row in a failure, which the line number alone can't do inside a loop.
        SCOPED_TRACE(static_cast<int>(row.outcome.kind));
        support::expectWords(face::inEnglish(row.outcome), face::inKorean(row.outcome),
                             row.outcome.args, row.korean);
    }
}

// The judge's problem and the settings file's are told in their own words.
TEST(CalibrationOutcomeWords, AProblemIsToldInItsOwnWords) {
    const CalibrationOutcome judge{Kind::JudgeCannotRun, {}, kProblem};
    EXPECT_EQ(face::inEnglish(judge), face::inEnglish(kProblem));
    EXPECT_EQ(face::inKorean(judge), face::inKorean(kProblem));
    // The nullopt holds the place of the judge's problem, so that kNotStored lands in the settings
    // one.
    const CalibrationOutcome notStored{Kind::NotStored, {}, std::nullopt, kNotStored};
    EXPECT_EQ(face::inEnglish(notStored), settings::inEnglish(kNotStored));
    // Compared with the literal sentence, path included, so rewording it in the settings words
    // means changing it here too.
    EXPECT_EQ(face::inKorean(notStored).toStdString(),
              "설정 파일(/c/sitback.conf)이 망가졌습니다. 그대로 두었으니 고치거나 지우세요.");
}

// One picture is a picture; more are pictures.
TEST(CalibrationOutcomeWords, OnePictureIsOne) {
    // Only the opening is compared, where the count decides between "picture" and "pictures"; the
    // rest of the sentence may change freely.
    EXPECT_TRUE(face::inEnglish(CalibrationOutcome{Kind::FewPictures, {s("1"), s("60")}})
                    .startsWith(s("only 1 picture came to be judged in 60 s")));
    EXPECT_TRUE(face::inEnglish(CalibrationOutcome{Kind::FewPictures, {s("2"), s("60")}})
                    .startsWith(s("only 2 pictures came to be judged in 60 s")));
}

}  // namespace
