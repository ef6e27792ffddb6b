// Every kind of settings problem has its words in English and in Korean.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_words.h"

#include "support/reason_table.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using settings::Problem;
using Kind = settings::ProblemKind;

// Decodes as UTF-8, which the Korean literal in the last test needs.
QString s(const char* text) { return QString::fromUtf8(text); }
// Must stand above kEveryKind: objects in one file are initialized from top to bottom, and the
// table copies this name into its rows.
const QString kFile = s("/c/sitback.conf");

// A problem of each kind, and which of its arguments the Korean names.
const struct {
    // The arguments stand in the order in which the wording of that kind expects them.
    Problem problem;
    // Often shorter than the problem's own list: for Unreadable the Korean names the file but need
    // not repeat the system's "Permission denied".
    QStringList korean;
} kEveryKind[] = {
    {Problem{Kind::NotAFile, {kFile}}, {kFile}},
    {Problem{Kind::Unreadable, {kFile, s("Permission denied")}}, {kFile}},
    {Problem{Kind::TooLarge, {kFile, s("209715200")}}, {kFile}},
    {Problem{Kind::Damaged, {kFile}}, {kFile}},
    {Problem{Kind::UnknownJudge, {s("ears"), kFile}}, {kFile}},
    {Problem{Kind::UnknownHistory, {s("maybe"), kFile}}, {s("maybe"), kFile}},
    {Problem{Kind::UnknownWarnAfter, {s("films"), kFile, s("600")}}, {s("films"), kFile, s("600")}},
    {Problem{Kind::UnknownEnds, {s("soon"), kFile}}, {s("soon"), kFile}},
    {Problem{Kind::UnknownStyle, {s("blur"), kFile}}, {s("blur"), kFile}},
    {Problem{Kind::UnknownQuiet, {s("never"), kFile}}, {s("never"), kFile}},
    {Problem{Kind::CalibrationDamaged, {s("640x480"), kFile, s("x")}}, {s("640x480"), kFile}},
    {Problem{Kind::CalibrationOutOfRange, {s("320x240"), kFile, s("900")}}, {s("320x240"), kFile}},
    {Problem{Kind::CalibratedAtOthers, {s("1280x720, 800x600"), s("640x360")}},
     {s("1280x720, 800x600"), s("640x360")}},
    {Problem{Kind::NotCalibrated, {s("1920x1080")}}, {s("1920x1080")}},
    {Problem{Kind::FolderNotMade, {s("/c")}}, {s("/c")}},
    {Problem{Kind::BeingWritten, {kFile, s("/c/sitback.conf.change-lock")}}, {kFile}},
    {Problem{Kind::DiskFull, {kFile}}, {kFile}},
    {Problem{Kind::QuotaUsed, {kFile}}, {kFile}},
    {Problem{Kind::ReadOnly, {kFile}}, {kFile}},
    {Problem{Kind::WriteProtected, {kFile}}, {kFile}},
    {Problem{Kind::NotWritten, {kFile, s("Input/output error")}}, {kFile}},
    {Problem{Kind::MaybeWriteProtected, {kFile}}, {kFile}},
    {Problem{Kind::DidNotKeep, {kFile}}, {kFile}},
    {Problem{Kind::SizeOutOfRange, {s("500"), s("640x480")}}, {s("500")}},
};

// insert reports false for a kind already seen, so no kind has two rows. With that, the count can
// match only if none is missing. It relies on the kinds being numbered from 0 without gaps, and on
// kLastProblemKind being moved when a kind is added.
TEST(SettingsProblemWords, EveryKindIsInTheTableOnce) {
    std::set<int> kinds;
    for (const auto& row : kEveryKind) {
        EXPECT_TRUE(kinds.insert(static_cast<int>(row.problem.kind)).second);
    }
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(settings::kLastProblemKind) + 1);
}

TEST(SettingsProblemWords, EveryKindSaysItInBothLanguages) {
    std::set<QString> englishes;
    for (const auto& row : kEveryKind) {
        // Names the kind by its number when a check inside expectWords fails.
        SCOPED_TRACE(static_cast<int>(row.problem.kind));
        const QString english = settings::inEnglish(row.problem);
        support::expectWords(english, settings::inKorean(row.problem), row.problem.args,
                             row.korean);
        // Two kinds with the same English sentence could not be told apart by a reader, so each
        // has to be new to the set.
        EXPECT_TRUE(englishes.insert(english).second) << english.toStdString();
    }
}

// A file left as it was says so in English; its Korean says it already.
TEST(SettingsProblemWords, AFileLeftAsItIsSaysSo) {
    Problem damaged{Kind::Damaged, {kFile}};
    // Taken before the flag is set, to compare with the wording after it.
    const QString korean = settings::inKorean(damaged);
    damaged.leftAsItIs = true;
    EXPECT_TRUE(
        settings::inEnglish(damaged).endsWith(s(": it was left as it is; mend or remove it")));
    // The flag must change the English alone; adding to the Korean as well would say the same
    // thing twice.
    EXPECT_EQ(settings::inKorean(damaged), korean);
    EXPECT_TRUE(korean.contains(s("그대로 두었")));
}

}  // namespace
