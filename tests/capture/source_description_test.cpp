// The user's launch description, parsed alone into a bin of its own.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/source_description.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct SourceCase {
    const char* name;
    const char* description;
    const char* problemHas;  // "" when it must be accepted
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class CheckSourceDescriptionTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(CheckSourceDescriptionTest, AcceptsWhatCanFeedThePreview) {
    const SourceCase& c = GetParam();
    const QString problem = capture::SourceDescription(QString::fromUtf8(c.description)).check();
    if (*c.problemHas == '\0') {
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    } else {
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problemHas))) << problem.toStdString();
        EXPECT_FALSE(problem.contains(QLatin1Char('\n')));
    }
}

const SourceCase kSourceCases[] = {
    {"TestPattern", "videotestsrc", ""},
    {"ChainWithCaps", "videotestsrc ! video/x-raw,width=64,height=48 ! jpegenc", ""},
    // Caps at the very end, as in a pipeline that used to run into a sink.
    {"EndsInCaps", "videotestsrc ! video/x-raw,width=64,height=48", ""},
    {"EndsInQuotedCaps", "filesrc location=\"a ! b.png\" ! image/png", ""},
    {"EndsInMistypedCaps", "videotestsrc ! vidoe/x-raw", "no element"},
    // The description lives in a bin of its own: any element name is fine.
    {"NamesLikeOurOwn", "videotestsrc name=capture_sink ! queue name=appsink0", ""},
    // Outputs that appear only once the stream runs.
    {"PadsAddedLater", "uridecodebin uri=file:///nonexistent.mp4", ""},
    {"DemuxerLinkedLater", "filesrc location=/nonexistent.mkv ! matroskademux ! queue", ""},
    // A file name that is not UTF-8, which GStreamer's parser alone refuses.
    {"FileNameNotUtf8", "filesrc location=/nonexistent/x-\xff.png ! pngdec", ""},
    {"QuotedFileNameNotUtf8", "filesrc location=\"/nonexistent/a \xfe.png\"", ""},
    {"Empty", "   ", "empty"},
    {"UnknownElement", "webcamsrc-that-does-not-exist", "no element"},
    {"SyntaxError", "videotestsrc !", "syntax error"},
    {"EndsInASink", "videotestsrc ! fakesink", "no free video output"},
};

INSTANTIATE_TEST_SUITE_P(Table, CheckSourceDescriptionTest, ::testing::ValuesIn(kSourceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
