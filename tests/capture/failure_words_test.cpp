// Every kind of video failure has its words in English and in Korean.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/failure_words.h"

#include "support/reason_table.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using capture::Failure;
using Kind = capture::FailureKind;

// Checks the English and Korean sentences made from a failure against one shared table that holds
// a sample of each kind. The first test proves the table has no repeats and as many rows as there
// are kinds, and the loops of the next two rely on that to cover them all. Those two look at the
// wording itself and at the resource added to its end. The last uses a failure of its own, whose
// argument looks like a placeholder.
QString s(const char* text) { return QString::fromUtf8(text); }

// A failure of each kind, with the arguments it names.
const Failure kEveryKind[] = {
    Failure{Kind::NoPictureOrVideo},
    Failure{Kind::FormatNotNegotiated},
    Failure{Kind::NotFound},
    Failure{Kind::Busy},
    Failure{Kind::PermissionDenied},
    Failure{Kind::CannotOpen},
    Failure{Kind::ReadFailed},
    Failure{Kind::DeviceError},
    Failure{Kind::CannotDecode},
    Failure{Kind::ProducesNoVideo},
    Failure{Kind::StreamFailed},
    Failure{Kind::PluginMissing},
    Failure{Kind::VideoError},
    Failure{Kind::PipeWirePluginMissing},
    Failure{Kind::PipeWireUnreachable},
    Failure{Kind::PipeWireFailed},
    Failure{Kind::PipeWireGaveNoVideo},
    Failure{Kind::PipeWireLostCamera, {s("node-cam")}},
    Failure{Kind::CameraNumberNegative, {s("-3")}},
    Failure{Kind::NoCaptureDevice, {s("2")}},
    Failure{Kind::OnlyCamerasFound, {s("14"), s("12")}},
    Failure{Kind::PipeWireOffersNoCamera, {s("5")}},
    Failure{Kind::PipeWireOffersOnly, {s("16"), s("13")}},
    Failure{Kind::NoSharedCamera, {s("7")}, s("PipeWire cannot be reached")},
    Failure{Kind::PipeWireNoAnswer, {s("4321")}},
    Failure{Kind::CamerasNoAnswer, {s("4322")}},
    Failure{Kind::NoVideoArrived, {s("4323")}},
    Failure{Kind::NoVideoFor, {s("4324")}},
    Failure{Kind::SourceFailed},
    Failure{Kind::SourceNotStarted},
    Failure{Kind::StreamEndedEarly},
    Failure{Kind::StreamEnded},
    Failure{Kind::ReleasedEarly},
    Failure{Kind::PicturesTooLarge, {s("9000 x 9000"), s("40")}},
    Failure{Kind::PicturesOverMemory, {s("4000 x 3000"), s("184 MB"), s("100 MB")}},
    Failure{Kind::ElementMissing, {s("jpegdec")}},
    Failure{Kind::PipelineNotBuilt},
    Failure{Kind::JudgeBranchNotBuilt},
    Failure{Kind::SourceOutputNotLinked},
    Failure{Kind::PipeWireCameraNotLinked},
    Failure{Kind::CameraNotLinked},
    Failure{Kind::DescriptionEmpty},
    Failure{Kind::DescriptionUnparsed},
    Failure{Kind::DescriptionRejected, {}, s("no element \"foo\"")},
    Failure{Kind::DescriptionNoOutput},
};

TEST(FailureWords, EveryKindIsInTheTableOnce) {
    std::set<int> kinds;
    for (const Failure& failure : kEveryKind) {
        // The second member of insert's result is false when the number was already in the set, so
        // a kind listed twice fails here, by number.
        EXPECT_TRUE(kinds.insert(static_cast<int>(failure.kind)).second)
            << static_cast<int>(failure.kind);
    }
    // Enumerators count from 0, so the last one's value plus one is the number of kinds: 45 rows
    // need a last value of 44. A kind added at the end without a row leaves the set one short.
    // This holds only while the values have no gaps and kLastFailureKind names the last.
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(capture::kLastFailureKind) + 1);
}

TEST(FailureWords, EveryKindSaysItInBothLanguages) {
    std::set<QString> englishes;
    for (const Failure& failure : kEveryKind) {
        // Failures reported inside expectWords carry the kind's number too; without it they would
        // not tell which row was at fault.
        SCOPED_TRACE(static_cast<int>(failure.kind));
        const QString english = capture::inEnglish(failure);
        const QString korean = capture::inKorean(failure);
        support::expectWords(english, korean, failure.args);
        EXPECT_TRUE(korean.endsWith(QLatin1Char('.'))) << korean.toStdString();
        // GStreamer's words are the command line's; the windows' never.
        if (!failure.detail.isEmpty()) {
            EXPECT_TRUE(english.contains(failure.detail)) << english.toStdString();
            EXPECT_FALSE(korean.contains(failure.detail)) << korean.toStdString();
        }
        // Two kinds with the same English sentence could not be told apart by a reader. Korean
        // sentences are not held to this.
        EXPECT_TRUE(englishes.insert(english).second) << english.toStdString();
    }
}

// The file, device or address read is named in both languages.
TEST(FailureWords, TheResourceIsNamedInBoth) {
    // Taken by value, since the table is const and each row gets a resource here.
    for (Failure failure : kEveryKind) {
        failure.resource = QStringLiteral("/dev/video9");
        EXPECT_TRUE(capture::inEnglish(failure).endsWith(QStringLiteral(" (/dev/video9)")));
        // The resource goes before the closing full stop, so the Korean still ends as a sentence.
        EXPECT_TRUE(capture::inKorean(failure).endsWith(QStringLiteral(": /dev/video9.")));
    }
}

// An argument that holds a marker of its own is put in as it is.
TEST(FailureWords, AnArgumentIsTakenAsItIs) {
    // With chained QString::arg calls, a marker inside text already put in would be replaced by
    // the next argument.
    const Failure failure{Kind::PipeWireLostCamera, {QStringLiteral("cam %1 %2")}};
    EXPECT_EQ(capture::inEnglish(failure).toStdString(),
              "PipeWire no longer offers the camera cam %1 %2");
}

}  // namespace
