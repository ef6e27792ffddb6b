/*
 * Checks how GStreamer errors become the reasons shown to people, in English and in Korean. Two
 * tables of domain, code and flow drive parameterised tests of the describing functions, one for
 * errors in general and one for PipeWire. Further tests wrap a hand-made error in a message from a
 * real element, so that the element's type and properties shape the reason. The last ones build
 * Failure values directly and compare both languages and the questions a Failure answers. No
 * pipeline is run.
 */
#include "capture/failure_text.h"
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/failure_words.h"

#include "capture/gst_handles.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// --- Error reasons ------------------------------------------------------------

struct ErrorCase {
    // Becomes the suffix of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // A function and not a value, because GLib hands out quark numbers at run time. The test calls
    // it when it needs the number.
    GQuark (*domain)();
    int code;
    // The flow return that came with the error. It decides where domain and code say too little:
    // STREAM/FAILED appears three times in the table and is told apart by this alone.
    GstFlowReturn flow;
    const char* reasonStartsWith;
    // Expected answer of isNegotiationError, which does not follow from the wording: WrongType and
    // TypeNotFound share their words, but only WrongType counts as negotiation.
    bool negotiation;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase. Without it a failing case is printed as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class DescribeErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DescribeErrorTest, NamesTheCauseByDomainAndCode) {
    const ErrorCase& c = GetParam();
    // The message has a line break in it to show that a reason comes out as one line: the break
    // turns into a space, and the message follows the cause after a colon. For Busy the text
    // starts with "busy" and ends with ": Device said something."
    const QString reason = capture::inEnglish(capture::describeError(
        c.domain(), c.code, QStringLiteral("Device said\nsomething."), c.flow));
    EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.reasonStartsWith))) << reason.toStdString();
    EXPECT_TRUE(reason.endsWith(QStringLiteral(": Device said something.")))
        << reason.toStdString();
    EXPECT_FALSE(reason.contains(QLatin1Char('\n')));
    EXPECT_EQ(capture::isNegotiationError(c.domain(), c.code, c.flow), c.negotiation);
}

// Each row fixes the start of the wording only, so the rest of the cause can be reworded freely.
// OpenRead and OpenReadWrite must give the same words, and SETTINGS and LIBRARY/FAILED stand for
// codes that get a general wording for their domain.
const ErrorCase kErrorCases[] = {
    {"NotFound", gst_resource_error_quark, GST_RESOURCE_ERROR_NOT_FOUND, GST_FLOW_OK, "not found",
     false},
    {"Busy", gst_resource_error_quark, GST_RESOURCE_ERROR_BUSY, GST_FLOW_OK, "busy", false},
    {"NotAuthorized", gst_resource_error_quark, GST_RESOURCE_ERROR_NOT_AUTHORIZED, GST_FLOW_OK,
     "permission denied", false},
    {"OpenRead", gst_resource_error_quark, GST_RESOURCE_ERROR_OPEN_READ, GST_FLOW_OK,
     "cannot be opened", false},
    {"OpenReadWrite", gst_resource_error_quark, GST_RESOURCE_ERROR_OPEN_READ_WRITE, GST_FLOW_OK,
     "cannot be opened", false},
    {"ReadFailedUnplugged", gst_resource_error_quark, GST_RESOURCE_ERROR_READ, GST_FLOW_OK,
     "reading failed", false},
    {"OtherResource", gst_resource_error_quark, GST_RESOURCE_ERROR_SETTINGS, GST_FLOW_OK,
     "device error", false},
    {"CoreNegotiation", gst_core_error_quark, GST_CORE_ERROR_NEGOTIATION, GST_FLOW_OK,
     "the video format could not be negotiated", true},
    {"FlowNotNegotiated", gst_stream_error_quark, GST_STREAM_ERROR_FAILED, GST_FLOW_NOT_NEGOTIATED,
     "the video format could not be negotiated", true},
    {"StreamFormat", gst_stream_error_quark, GST_STREAM_ERROR_FORMAT, GST_FLOW_OK,
     "the video format could not be negotiated", true},
    {"FlowNotLinked", gst_stream_error_quark, GST_STREAM_ERROR_FAILED, GST_FLOW_NOT_LINKED,
     "the source produces no video", false},
    {"StreamFailed", gst_stream_error_quark, GST_STREAM_ERROR_FAILED, GST_FLOW_ERROR,
     "the video stream failed", false},
    {"Decode", gst_stream_error_quark, GST_STREAM_ERROR_DECODE, GST_FLOW_OK,
     "the video cannot be decoded", false},
    {"WrongType", gst_stream_error_quark, GST_STREAM_ERROR_WRONG_TYPE, GST_FLOW_OK,
     "the source is no picture or video", true},
    {"TypeNotFound", gst_stream_error_quark, GST_STREAM_ERROR_TYPE_NOT_FOUND, GST_FLOW_OK,
     "the source is no picture or video", false},
    {"MissingPlugin", gst_core_error_quark, GST_CORE_ERROR_MISSING_PLUGIN, GST_FLOW_OK,
     "a GStreamer plugin is missing", false},
    {"Library", gst_library_error_quark, GST_LIBRARY_ERROR_FAILED, GST_FLOW_OK, "video error",
     false},
};

// The generator names each test after its row instead of its index, so a failure points to the row
// even after rows are moved.
INSTANTIATE_TEST_SUITE_P(Table, DescribeErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- PipeWire ---------------------------------------------------------------------

struct PipeWireCase {
    const char* name;
    GQuark (*domain)();
    int code;
    GstFlowReturn flow;
    // For an error met while connecting. The function takes no flow, so the Negotiation and
    // StreamFailed rows both get the general "PipeWire failed" here.
    const char* connectReasonStartsWith;  // describePipeWireConnectError
    const char* reasonStartsWith;         // describePipeWireError
};

void PrintTo(const PipeWireCase& c, std::ostream* out) { *out << c.name; }

class PipeWireErrorTest : public ::testing::TestWithParam<PipeWireCase> {};

// One error is worded twice, since the same code means different things at different times.
// RESOURCE/FAILED reads "PipeWire cannot be reached" while connecting, but "PipeWire gave no
// video: can't connect" otherwise. The second text also shows that the break in the message has
// become a space.
TEST_P(PipeWireErrorTest, SaysWhatPipeWireDid) {
    const PipeWireCase& c = GetParam();
    const QString message = QStringLiteral("can't\nconnect");
    const QString connectReason =
        capture::inEnglish(capture::describePipeWireConnectError(c.domain(), c.code, message));
    const QString reason =
        capture::inEnglish(capture::describePipeWireError(c.domain(), c.code, message, c.flow));
    EXPECT_TRUE(connectReason.startsWith(QString::fromUtf8(c.connectReasonStartsWith)))
        << connectReason.toStdString();
    EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.reasonStartsWith))) << reason.toStdString();
    for (const QString& text : {connectReason, reason}) {
        EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << text.toStdString();
    }
}

const PipeWireCase kPipeWireCases[] = {
    // pipewiresrc 0.3.65 says "can't connect" with RESOURCE/FAILED when no
    // daemon answers, and uses the same for a stream that fails.
    {"NoDaemon", gst_resource_error_quark, GST_RESOURCE_ERROR_FAILED, GST_FLOW_OK,
     "PipeWire cannot be reached", "PipeWire gave no video: can't connect"},
    {"OpenRead", gst_resource_error_quark, GST_RESOURCE_ERROR_OPEN_READ, GST_FLOW_OK,
     "PipeWire cannot be reached", "PipeWire gave no video"},
    {"PluginMissing", gst_core_error_quark, GST_CORE_ERROR_MISSING_PLUGIN, GST_FLOW_OK,
     "PipeWire's GStreamer plugin is missing (install the package gstreamer1.0-pipewire)",
     "PipeWire's GStreamer plugin is missing"},
    {"Negotiation", gst_stream_error_quark, GST_STREAM_ERROR_FORMAT, GST_FLOW_NOT_NEGOTIATED,
     "PipeWire failed", "the video format could not be negotiated"},
    {"StreamFailed", gst_stream_error_quark, GST_STREAM_ERROR_FAILED, GST_FLOW_ERROR,
     "PipeWire failed", "the video stream failed"},
};

INSTANTIATE_TEST_SUITE_P(Table, PipeWireErrorTest, ::testing::ValuesIn(kPipeWireCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An error posted by PipeWire's source element is worded for PipeWire; the
// same error from another element is not.
TEST(FailureFromErrorMessage, PipeWireSourceErrorsNamePipeWire) {
    capture::gst::ensureInitialized();
    // fakesrc is the counterpart: it posts the identical error, so a difference in wording can
    // come only from the element that is the message's source.
    for (const char* factory : {"pipewiresrc", "fakesrc"}) {
        const capture::gst::ElementPtr element =
            capture::gst::adoptFloating(gst_element_factory_make(factory, nullptr));
        // The factory gives null where the plugin is not installed. The skip leaves the whole
        // test, so without pipewiresrc the fakesrc round is not run either.
        if (!element) {
            GTEST_SKIP() << factory << " is not installed";
        }
        GError* error =
            g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_FAILED, "can't connect");
        const capture::gst::MessagePtr message{
            gst_message_new_error(GST_OBJECT(element.get()), error, nullptr)};
        // The message holds its own copy of the error, so this one is freed here and the message
        // is still good below.
        g_error_free(error);
        const capture::PipelineFailure failure = capture::failureFromErrorMessage(message.get());
        const QString reason = capture::inEnglish(failure.reason);
        // Compares two truths, so it fails both when pipewiresrc's error lacks the name and when
        // fakesrc's error has it.
        EXPECT_EQ(reason.startsWith(QStringLiteral("PipeWire")),
                  g_strcmp0(factory, "pipewiresrc") == 0)
            << factory << ": " << reason.toStdString();
        EXPECT_FALSE(failure.negotiation);
    }
}

// A file or device that cannot be had is named in the reason.
TEST(FailureFromErrorMessage, NamesWhatCouldNotBeHad) {
    capture::gst::ensureInitialized();
    struct Source {
        const char* factory;
        const char* property;  // nullptr: names nothing
        const char* value;
    };
    // The elements are never started: the error is made by hand, and the paths are only read back
    // from the property. The multifilesrc pattern must come through with its %05d intact, not
    // filled in as a number.
    for (const Source& source : {Source{"filesrc", "location", "/nonexistent/face.png"},
                                 Source{"multifilesrc", "location", "/nonexistent/%05d.jpg"},
                                 Source{"fakesrc", nullptr, nullptr}}) {
        const capture::gst::ElementPtr element =
            capture::gst::adoptFloating(gst_element_factory_make(source.factory, nullptr));
        // Stops the test before a null element reaches g_object_set.
        ASSERT_TRUE(element) << source.factory;
        if (source.property != nullptr) {
            g_object_set(element.get(), source.property, source.value, nullptr);
        }
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND,
                                            "Resource not found.");
        const capture::gst::MessagePtr message{
            gst_message_new_error(GST_OBJECT(element.get()), error, nullptr)};
        g_error_free(error);
        const QString reason =
            capture::inEnglish(capture::failureFromErrorMessage(message.get()).reason);
        EXPECT_TRUE(reason.startsWith(QStringLiteral("not found"))) << reason.toStdString();
        if (source.value != nullptr) {
            EXPECT_TRUE(reason.contains(QString::fromUtf8(source.value))) << reason.toStdString();
        } else {
            // With nothing to name, the text ends after the message, with no empty brackets behind
            // it. The whole text is compared to show that.
            EXPECT_EQ(reason.toStdString(), "not found: Resource not found.");
        }
    }
}

// --- The same reasons in Korean, for the windows ---------------------------

// Korean words for the failure, with the file or number it names, and never
// GStreamer's English words.
TEST(KoreanReason, SaysTheReasonInKoreanWithWhatItNames) {
    using capture::Failure;
    using Kind = capture::FailureKind;
    const struct {
        Failure failure;
        const char* english;
        const char* korean;
        // What missing() should return: the path of a thing that was not found. It is empty for
        // NotFound without a path, and also for Busy, although that failure names a device.
        const char* missing;
    } cases[] = {
        {Failure{Kind::NotFound,
                 {},
                 QStringLiteral("Resource not found."),
                 QStringLiteral("/tmp/a b.png")},
         "not found: Resource not found. (/tmp/a b.png)", "찾을 수 없습니다: /tmp/a b.png.",
         "/tmp/a b.png"},
        {Failure{Kind::NotFound, {}, QStringLiteral("Resource not found.")},
         "not found: Resource not found.", "찾을 수 없습니다.", ""},
        {Failure{Kind::CannotDecode, {}, QStringLiteral("Internal data stream error.")},
         "the video cannot be decoded: Internal data stream error.", "영상을 풀 수 없습니다.", ""},
        {Failure{Kind::NoPictureOrVideo, {}, QStringLiteral("This appears to be a text file")},
         "the source is no picture or video: This appears to be a text file",
         "소스가 사진이나 영상이 아닙니다.", ""},
        {Failure{Kind::NoVideoArrived, {QStringLiteral("5000")}}, "no video arrived within 5000 ms",
         "5000 ms 안에 영상이 오지 않았습니다.", ""},
        {Failure{Kind::Busy, {}, {}, QStringLiteral("/dev/video0")},
         "busy, another program may be using it (/dev/video0)",
         "사용 중입니다. 다른 프로그램이 쓰고 있을 수 있습니다: /dev/video0.", ""},
        {Failure{Kind::ElementMissing, {QStringLiteral("jpegdec")}},
         "a GStreamer plugin is missing: no element 'jpegdec'",
         "GStreamer 플러그인이 없습니다 (요소 'jpegdec').", ""},
        {Failure{Kind::StreamEndedEarly}, "the video stream ended before its first frame",
         "첫 화면이 오기 전에 영상이 끝났습니다.", ""},
    };
    // English keeps GStreamer's message and puts the name in brackets after it. Korean drops the
    // message and keeps just the name or number, so the first row ends in "/tmp/a b.png." and the
    // second, which has no name, ends after the cause.
    for (const auto& c : cases) {
        EXPECT_EQ(capture::inEnglish(c.failure).toStdString(), c.english);
        EXPECT_EQ(capture::inKorean(c.failure).toStdString(), c.korean) << c.english;
        EXPECT_EQ(c.failure.missing().toStdString(), c.missing) << c.english;
    }
}

// --- The pipelines we build parse -------------------------------------------

}  // namespace

// A source that gives no video at all is told as such, not as a missing
// camera.
TEST(KoreanReason, GivesNoVideo) {
    using capture::Failure;
    using Kind = capture::FailureKind;
    EXPECT_TRUE(
        Failure(Kind::NoPictureOrVideo, {}, QStringLiteral("This appears to be a text file"))
            .givesNoVideo());
    EXPECT_TRUE(Failure(Kind::ProducesNoVideo).givesNoVideo());
    // Video that cannot be decoded is not the same as no video, and a file that is not found is
    // answered by missing() instead, so both are false here.
    EXPECT_FALSE(Failure(Kind::CannotDecode).givesNoVideo());
    EXPECT_FALSE(Failure(Kind::NotFound, {}, {}, QStringLiteral("/tmp/x.png")).givesNoVideo());
}
