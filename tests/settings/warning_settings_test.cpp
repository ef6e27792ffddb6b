// The warning's settings: stored and read back, the default when absent,
// and bad values ignored with the reason.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/warning_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace settings {
namespace {

// A problem's English words; empty for none.
QString words(const std::optional<Problem>& problem) {
    // Turning an absent problem into an empty string lets the store checks compare with QString(),
    // so a failed store prints its reason instead of a bare false.
    return problem ? inEnglish(*problem) : QString();
}

using warning::WarningEnds;

// GoogleTest builds a new fixture object for each test, so every test has its own temporary
// folder, removed when the object goes.
class WarningSettingsTest : public ::testing::Test {
protected:
    // The sitback subfolder does not exist at first, so a test that skips writeFile() starts with
    // neither file nor folder, and a store there has to succeed all the same.
    QString path() const { return dir.filePath(QStringLiteral("sitback/sitback.conf")); }
    void writeFile(const QByteArray& bytes) const {
        // QFile::open does not create missing parent folders, so the folder has to be made first.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile out(path());
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    QTemporaryDir dir;
};

TEST_F(WarningSettingsTest, AbsentMeansAsAlways) {
    const WarningChoices choices = readWarningChoices(SettingsStore(path()));
    EXPECT_FALSE(choices.warnAfterSeconds);
    EXPECT_FALSE(choices.ends);
    EXPECT_TRUE(choices.problem.isEmpty());
}

TEST_F(WarningSettingsTest, StoredAndReadBesideTheRest) {
    const SettingsStore store(path());
    // The judge goes into the same file first, so that reading it back below shows the warning's
    // stores left it alone.
    ASSERT_EQ(words(store.storeJudge(common::JudgeKind::Face)), QString());
    ASSERT_EQ(words(storeWarnAfter(store, 5)), QString());
    ASSERT_EQ(words(storeWarningEnds(store, WarningEnds::Back)), QString());
    ASSERT_EQ(words(storeWarningStyle(store, warning::WarningStyle::Border)), QString());
    WarningChoices choices = readWarningChoices(store);
    EXPECT_EQ(choices.style, warning::WarningStyle::Border);
    EXPECT_FALSE(choices.quiet);
    ASSERT_EQ(words(storeQuietWhen(store, {true, false, true})), QString());
    EXPECT_EQ(readWarningChoices(store).quiet, (warning::QuietWhen{true, false, true}));
    // Storing the default value has to replace the earlier {true, false, true}, not leave it in
    // the file.
    ASSERT_EQ(words(storeQuietWhen(store, {})), QString());
    EXPECT_EQ(readWarningChoices(store).quiet, warning::QuietWhen{});
    // choices was read before the quiet stores, so these two lines check that earlier reading.
    EXPECT_EQ(choices.warnAfterSeconds, 5);
    EXPECT_EQ(choices.ends, WarningEnds::Back);
    EXPECT_EQ(store.judge().kind, common::JudgeKind::Face);
    ASSERT_EQ(words(storeWarnAfter(store, 0)), QString());
    // Zero is a stored choice of its own and must not read back as absent.
    EXPECT_EQ(readWarningChoices(store).warnAfterSeconds, 0);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The newline in the searched text pins the whole value: "warn-after=05" would not match.
    EXPECT_TRUE(text.contains("warn-after=0\n")) << text.constData();
    EXPECT_TRUE(text.contains("warning-ends=back\n")) << text.constData();
}

TEST_F(WarningSettingsTest, BadValuesIgnoredWithTheReason) {
    writeFile(
        "[General]\nwarn-after=soon\nwarning-ends=never\njudge=face\nwarning-style=blur\nquiet-"
        "when=films\n");
    const WarningChoices choices = readWarningChoices(SettingsStore(path()));
    EXPECT_FALSE(choices.warnAfterSeconds);
    EXPECT_FALSE(choices.ends);
    EXPECT_FALSE(choices.style);
    EXPECT_FALSE(choices.quiet);
    // The one problem text has to quote all four bad values, not stop at the first.
    EXPECT_TRUE(choices.problem.contains(QStringLiteral("\"films\"")))
        << choices.problem.toStdString();
    EXPECT_TRUE(choices.problem.contains(QStringLiteral("\"blur\"")))
        << choices.problem.toStdString();
    EXPECT_TRUE(choices.problem.contains(QStringLiteral("\"soon\"")))
        << choices.problem.toStdString();
    EXPECT_TRUE(choices.problem.contains(QStringLiteral("\"never\"")))
        << choices.problem.toStdString();
    // The rest of the file still counts.
    EXPECT_EQ(SettingsStore(path()).judge().kind, common::JudgeKind::Face);
}

TEST_F(WarningSettingsTest, DamagedFileIsToldAndKept) {
    writeFile("\x01\x02 not a settings file");
    const SettingsStore store(path());
    EXPECT_FALSE(readWarningChoices(store).problem.isEmpty());
    // Storing into a file that cannot be read must fail with a reason; the bytes compared below
    // prove that it was not overwritten.
    EXPECT_FALSE(words(storeWarnAfter(store, 2)).isEmpty());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\x01\x02 not a settings file"));
}

TEST(WarnAfterTextTest, WholeSecondsInRange) {
    EXPECT_EQ(parseWarnAfter(QStringLiteral("0")), 0);
    EXPECT_EQ(parseWarnAfter(QStringLiteral(" 10 ")), 10);
    EXPECT_EQ(parseWarnAfter(QStringLiteral("3600")), 3600);
    // 3601 is one past the longest delay, and "+2" is refused although its number is in range.
    for (const char* bad : {"3601", "-1", "+2", "2.5", "", "2s", "0x10"}) {
        EXPECT_FALSE(parseWarnAfter(QString::fromLatin1(bad))) << bad;
    }
}

}  // namespace
}  // namespace settings
