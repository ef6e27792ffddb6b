// Every kind of start at login's outcome has its words in English and in Korean.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/autostart_words.h"

#include "support/reason_table.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Kind = desktop::AutostartKind;

QString s(const char* text) { return QString::fromUtf8(text); }

// A reason of each kind, and which of its arguments the Korean names.
const struct {
    desktop::AutostartReason reason;
    QStringList korean;
} kEveryKind[] = {
    {desktop::AutostartReason{Kind::TurnedOn, {s("/c/a.desktop")}}, {s("/c/a.desktop")}},
    {desktop::AutostartReason{Kind::AlreadyOn, {s("/c/b.desktop")}}, {s("/c/b.desktop")}},
    {desktop::AutostartReason{Kind::TurnedOff, {s("/c/c.desktop")}}, {s("/c/c.desktop")}},
    {desktop::AutostartReason{Kind::AlreadyOff, {s("/c/d.desktop")}}, {}},
    {desktop::AutostartReason{Kind::NoOwnPath}, {}},
    {desktop::AutostartReason{Kind::PathNotUtf8, {s("/opt/a?b/sitback")}}, {}},
    {desktop::AutostartReason{Kind::ConfigNotUtf8, {s("HOME"), s("/home/a?b")}},
     {s("HOME"), s("/home/a?b")}},
    {desktop::AutostartReason{Kind::NoConfigFolder}, {}},
    {desktop::AutostartReason{Kind::ControlCharacter, {s("/opt/a\tb")}}, {}},
    {desktop::AutostartReason{Kind::NotAPlainFile, {s("/c/e.desktop"), s("a named pipe")}},
     {s("/c/e.desktop")}},
    {desktop::AutostartReason{Kind::CannotCreateFolder, {s("/c/f"), s("Permission denied")}},
     {s("/c/f")}},
    {desktop::AutostartReason{Kind::CannotWrite, {s("/c/g.desktop"), s("No space left on device")}},
     {s("/c/g.desktop")}},
    {desktop::AutostartReason{Kind::CannotRemove, {s("/c/h.desktop"), s("Read-only file system")}},
     {s("/c/h.desktop")}},
};

TEST(AutostartWords, EveryKindIsInTheTableOnce) {
    std::set<int> kinds;
    for (const auto& row : kEveryKind) {
        EXPECT_TRUE(kinds.insert(static_cast<int>(row.reason.kind)).second);
    }
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(desktop::kLastAutostartKind) + 1);
}

TEST(AutostartWords, EveryKindSaysItInBothLanguagesOnAndOff) {
    for (const auto& row : kEveryKind) {
        SCOPED_TRACE(static_cast<int>(row.reason.kind));
        for (bool on : {true, false}) {
            const QString english = inEnglish(on, row.reason, std::nullopt);
            support::expectWords(english, inKorean(on, row.reason, std::nullopt), row.reason.args,
                                 row.korean);
            EXPECT_EQ(english.startsWith(QStringLiteral("cannot turn start at login ")),
                      !isDone(row.reason.kind));
        }
    }
}

// Which program the entry starts is said after what was done.
TEST(AutostartWords, EveryNoteIsSaidInBothLanguages) {
    const desktop::LoginNote notes[] = {
        desktop::LoginNote{desktop::LoginNoteKind::Installed,
                           {s("/usr/bin/sitback"), s("/b/src/sitback")}},
        desktop::LoginNote{desktop::LoginNoteKind::FromPath, {s("sitback"), s("/b/src/sitback")}},
    };
    EXPECT_EQ(std::size(notes), static_cast<std::size_t>(desktop::kLastLoginNoteKind) + 1);
    const desktop::AutostartReason wrote{Kind::TurnedOn, {s("/c/a.desktop")}};
    for (const desktop::LoginNote& note : notes) {
        const QString english = inEnglish(true, wrote, note);
        const QString korean = inKorean(true, wrote, note);
        EXPECT_TRUE(english.endsWith(QStringLiteral("; ") + inEnglish(note)))
            << english.toStdString();
        support::expectWords(english, korean, note.args + wrote.args);
    }
}

}  // namespace
