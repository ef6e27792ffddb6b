/*
 * Checks the text and the decisions from which a capture pipeline is built, mostly through tables
 * of cases that run one by one. Device caps go in and the chosen mode comes out as a caps string;
 * that mode, or a source description, then becomes launch text that GStreamer's own parser must
 * accept. The remaining tables turn error codes into readable reasons and device entries into an
 * order of indexes. Fixtures whose tests parse caps or pipelines initialize GStreamer first, and
 * no pipeline here is ever started.
 */
#include "pipeline_description.h"
#include "camera_list.h"
#include "gst_handles.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using capture::CameraMode;

// --- Choosing a camera mode -------------------------------------------------

struct ModeCase {
    const char* name;
    // Alternatives separated by semicolons, in the syntax of gst_caps_from_string; braces list
    // single values and brackets give a range.
    const char* deviceCaps;
    int wantedFps;
    // Empty when none of the offered formats can be used, as with a camera that has only H.264.
    std::optional<CameraMode> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class ChooseCameraModeTest : public ::testing::TestWithParam<ModeCase> {
protected:
    // Runs before each case, since neither caps nor elements may be created before GStreamer is
    // initialized.
    void SetUp() override { capture::gst::ensureInitialized(); }
};

TEST_P(ChooseCameraModeTest, PicksTheCheapestUsefulMode) {
    const ModeCase& c = GetParam();
    const capture::gst::CapsPtr caps{gst_caps_from_string(c.deviceCaps)};
    // Catches a typing error in the table. The text "EMPTY" still gets through, because it parses
    // into a valid caps object that has no structures.
    ASSERT_TRUE(caps) << c.deviceCaps;
    const std::optional<CameraMode> mode = capture::chooseCameraMode(caps.get(), c.wantedFps);
    // Has to be an ASSERT: it ends the test on a mismatch, so c.expected is not dereferenced below
    // while it is empty.
    ASSERT_EQ(mode.has_value(), c.expected.has_value());
    if (mode) {
        // Compared as text, so the order of the fields and the spelling of the fraction count too:
        // 30000/1001 must not come back rounded.
        EXPECT_EQ(mode->caps.toStdString(), c.expected->caps.toStdString());
        EXPECT_EQ(mode->jpeg, c.expected->jpeg);
    }
}

// The first case wants 10 fps and gets 320x240 raw at 15/1: 5/1 is too slow, and 15/1 is the
// slowest rate that suffices. When 25 is wanted, 15/1 no longer does and 30/1 is taken. If every
// rate is too slow the fastest wins, so 15/2, which is 7.5 fps, beats 5/1. Raw video does not win
// at any size: JPEG at 640x480 goes before raw at 1280x720. Ranges are narrowed to 320x240 at the
// wanted rate.
const ModeCase kModeCases[] = {
    {"TypicalUvcPrefersSmallRawAtFifteen",
     "video/x-raw,format=YUY2,width=640,height=480,framerate={30/1,15/1};"
     "video/x-raw,format=YUY2,width=320,height=240,framerate={30/1,15/1,5/1};"
     "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1;"
     "image/jpeg,width=1280,height=720,framerate=30/1;"
     "image/jpeg,width=320,height=240,framerate={30/1,15/1}",
     10, CameraMode{"video/x-raw,format=YUY2,width=320,height=240,framerate=15/1", false}},
    {"MjpegOnlyCamera",
     "image/jpeg,width=1920,height=1080,framerate=30/1;"
     "image/jpeg,width=640,height=480,framerate={30/1,20/1,15/1}",
     10, CameraMode{"image/jpeg,width=640,height=480,framerate=15/1", true}},
    {"RawTooSlowSoMjpeg",
     "video/x-raw,format=YUY2,width=640,height=480,framerate=5/1;"
     "image/jpeg,width=640,height=480,framerate=30/1",
     10, CameraMode{"image/jpeg,width=640,height=480,framerate=30/1", true}},
    {"SmallFourByThreeBeforeLargeRaw",
     "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1;"
     "image/jpeg,width=640,height=480,framerate=30/1",
     10, CameraMode{"image/jpeg,width=640,height=480,framerate=30/1", true}},
    {"OnlyWideModes",
     "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1;"
     "video/x-raw,format=YUY2,width=640,height=360,framerate=30/1",
     10, CameraMode{"video/x-raw,format=YUY2,width=640,height=360,framerate=30/1", false}},
    {"EverythingTooSlowTakesTheFastest",
     "video/x-raw,format=YUY2,width=640,height=480,framerate={5/1,15/2}", 10,
     CameraMode{"video/x-raw,format=YUY2,width=640,height=480,framerate=15/2", false}},
    {"RangesClampToTheWishes",
     "video/x-raw,format=NV12,width=[16,1920],height=[16,1080],framerate=[1/1,60/1]", 10,
     CameraMode{"video/x-raw,format=NV12,width=320,height=240,framerate=10/1", false}},
    {"NtscRate", "video/x-raw,format=YUY2,width=320,height=240,framerate=30000/1001", 10,
     CameraMode{"video/x-raw,format=YUY2,width=320,height=240,framerate=30000/1001", false}},
    {"NoFrameRateGiven", "video/x-raw,format=YUY2,width=320,height=240", 10,
     CameraMode{"video/x-raw,format=YUY2,width=320,height=240", false}},
    {"HigherPreviewRateWantsFasterMode",
     "video/x-raw,format=YUY2,width=320,height=240,framerate={30/1,15/1}", 25,
     CameraMode{"video/x-raw,format=YUY2,width=320,height=240,framerate=30/1", false}},
    {"OnlyH264", "video/x-h264,width=640,height=480,framerate=30/1", 10, std::nullopt},
    {"Empty", "EMPTY", 10, std::nullopt},
};

// The case name becomes part of the test name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ChooseCameraModeTest, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Error reasons ------------------------------------------------------------

struct ErrorCase {
    const char* name;
    // Kept as a function because an error domain is a quark registered at run time, not a constant
    // that a table could hold.
    GQuark (*domain)();
    int code;
    // GST_FLOW_OK stands for an error that brings no flow result of its own to explain it.
    GstFlowReturn flow;
    const char* reasonStartsWith;
    bool negotiation;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class DescribeErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DescribeErrorTest, NamesTheCauseByDomainAndCode) {
    const ErrorCase& c = GetParam();
    // The line break inside the message must come back as a space, with the cause and a colon put
    // in front of the message.
    const QString reason = capture::describeError(
        c.domain(), c.code, QStringLiteral("Device said\nsomething."), c.flow);
    EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.reasonStartsWith))) << reason.toStdString();
    EXPECT_TRUE(reason.endsWith(QStringLiteral(": Device said something.")))
        << reason.toStdString();
    EXPECT_FALSE(reason.contains(QLatin1Char('\n')));
    EXPECT_EQ(capture::isNegotiationError(c.domain(), c.code, c.flow), c.negotiation);
}

// Codes are numbered separately in each domain: GST_STREAM_ERROR_FAILED and
// GST_LIBRARY_ERROR_FAILED are the same number, and only the domain tells them apart. For the
// failed stream the flow result decides further: not negotiated, not linked and a plain error each
// give another reason, and only the first counts as a negotiation error.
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
    {"MissingPlugin", gst_core_error_quark, GST_CORE_ERROR_MISSING_PLUGIN, GST_FLOW_OK,
     "a GStreamer plugin is missing", false},
    {"Library", gst_library_error_quark, GST_LIBRARY_ERROR_FAILED, GST_FLOW_OK, "video error",
     false},
};

INSTANTIATE_TEST_SUITE_P(Table, DescribeErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The pipelines we build parse -------------------------------------------

struct LaunchCase {
    const char* name;
    std::optional<CameraMode> cameraMode;  // camera pipeline when set or when source empty
    // When this is not empty it alone selects the source pipeline, and cameraMode is not read.
    const char* source;
    bool scaled;
};

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

class LaunchDescriptionTest : public ::testing::TestWithParam<LaunchCase> {
protected:
    void SetUp() override { capture::gst::ensureInitialized(); }
};

TEST_P(LaunchDescriptionTest, ParsesIntoAPipelineWithTheNamedElements) {
    const LaunchCase& c = GetParam();
    // At most 10 frames a second, and 162x122 pixels where scaling is on; the rate is checked
    // again on the parsed element below.
    const capture::OutputShape shape{10, c.scaled, 162, 122};
    const QString launch =
        *c.source != '\0'
            ? capture::sourcePipeline(QString::fromUtf8(c.source), shape)
            : capture::cameraPipeline(QStringLiteral("/dev/video0"), c.cameraMode, shape);
    capture::gst::ErrorSlot error;
    const QByteArray text = launch.toUtf8();
    // The parser returns a floating reference, which adoptFloating turns into an owned one.
    // GST_PARSE_FLAG_FATAL_ERRORS makes problems such as a missing element fail the parse, where
    // otherwise a partial pipeline could be returned.
    capture::gst::ElementPtr pipeline = capture::gst::adoptFloating(
        gst_parse_launch_full(text.constData(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, error.out()));
    const capture::gst::ErrorPtr failure = error.take();
    ASSERT_FALSE(failure) << failure->message << "\n" << text.constData();
    ASSERT_TRUE(pipeline);
    for (const char* name :
         {capture::kRateElement, capture::kShapeElement, capture::kSinkElement}) {
        // gst_bin_get_by_name returns a new reference, so the handle has to release it.
        capture::gst::ElementPtr element{gst_bin_get_by_name(GST_BIN(pipeline.get()), name)};
        EXPECT_TRUE(element) << name;
    }
    capture::gst::ElementPtr rate{
        gst_bin_get_by_name(GST_BIN(pipeline.get()), capture::kRateElement)};
    // Both start at values other than the expected ones, so a property that is not read fails the
    // test. g_object_get writes through untyped arguments, so the variable types must match the
    // properties exactly.
    gint maxRate = 0;
    gboolean dropOnly = FALSE;
    g_object_get(rate.get(), "max-rate", &maxRate, "drop-only", &dropOnly, nullptr);
    EXPECT_EQ(maxRate, 10);
    // With drop-only set the element may leave frames out but does not duplicate any to fill up a
    // slow source.
    EXPECT_TRUE(dropOnly);
}

// Parsing does not open the device, so /dev/video0 need not exist. The last source ends in JPEG,
// so the text added after it must also link to a source whose output is not raw video.
const LaunchCase kLaunchCases[] = {
    {"CameraRawMode",
     CameraMode{"video/x-raw,format=YUY2,width=320,height=240,framerate=15/1", false}, "", true},
    {"CameraJpegMode", CameraMode{"image/jpeg,width=640,height=480,framerate=15/1", true}, "",
     true},
    {"CameraAnyMode", std::nullopt, "", false},
    {"Source", std::nullopt, "videotestsrc ! video/x-raw,width=64,height=48", true},
    {"SourceUnscaled", std::nullopt, "videotestsrc ! jpegenc", false},
};

INSTANTIATE_TEST_SUITE_P(Table, LaunchDescriptionTest, ::testing::ValuesIn(kLaunchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without scaling the 162x122 is ignored, and in neither case does the frame rate appear in the
// caps.
TEST(OutputCaps, WindowSizedBgrWhenScaledElseNativeBgr) {
    EXPECT_EQ(capture::outputCaps({10, true, 162, 122}).toStdString(),
              "video/x-raw,format=BGR,width=162,height=122");
    EXPECT_EQ(capture::outputCaps({10, false, 162, 122}).toStdString(), "video/x-raw,format=BGR");
}

// The result is 1000 / interval rounded down, but at least 1. For 66 ms that is 15.15, so 15; 16
// would put frames 62.5 ms apart, closer than the interval. For 5000 ms the quotient is 0 and the
// minimum applies.
TEST(MaxFpsForInterval, AtMostOneFrameEachInterval) {
    EXPECT_EQ(capture::maxFpsForInterval(100), 10);
    EXPECT_EQ(capture::maxFpsForInterval(66), 15);
    EXPECT_EQ(capture::maxFpsForInterval(30), 33);
    EXPECT_EQ(capture::maxFpsForInterval(250), 4);
    EXPECT_EQ(capture::maxFpsForInterval(5000), 1);
}

// The result is wrapped in quotes so that the space does not end the value. Each inner quote gets
// a backslash in front, and the single backslash before the c is doubled.
TEST(QuotedForLaunch, EscapesQuotesAndBackslashes) {
    EXPECT_EQ(capture::quotedForLaunch(QStringLiteral("/tmp/a \"b\"\\c")).toStdString(),
              "\"/tmp/a \\\"b\\\"\\\\c\"");
}

// --- Camera order -----------------------------------------------------------

struct OrderCase {
    const char* name;
    std::vector<capture::DeviceEntry> entries;
    // Indexes into entries, in the order in which the cameras are to be offered.
    std::vector<std::size_t> expected;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class CameraOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CameraOrderTest, V4l2NodesByNumberEachOnce) {
    EXPECT_EQ(capture::cameraOrder(GetParam().entries), GetParam().expected);
}

capture::DeviceEntry entry(const char* name, const char* path) {
    return {QString::fromUtf8(name), QString::fromUtf8(path)};
}

// Node numbers compare as numbers, so video2 comes before video10. Of two entries for the same
// node the first reported stays, here index 0, and the second is left out. An empty path drops the
// entry, while a path not of the form /dev/videoN is kept but sorted last.
const OrderCase kOrderCases[] = {
    {"None", {}, {}},
    {"ByNodeNumberNotByReportOrder",
     {entry("B", "/dev/video2"), entry("A", "/dev/video0")},
     {1, 0}},
    {"NumericNotAlphabetic",
     {entry("C", "/dev/video10"), entry("B", "/dev/video2"), entry("A", "/dev/video1")},
     {2, 1, 0}},
    {"SameNodeFromTwoProvidersOnce",
     {entry("PipeWire cam", "/dev/video0"), entry("V4L2 cam", "/dev/video0"),
      entry("Second", "/dev/video2")},
     {0, 2}},
    {"DevicesWithoutNodeLeftOut", {entry("libcamera", ""), entry("A", "/dev/video4")}, {1}},
    {"OtherNodeNamesLast",
     {entry("Odd", "/dev/v4l/by-id/usb-cam"), entry("A", "/dev/video3")},
     {1, 0}},
};

INSTANTIATE_TEST_SUITE_P(Table, CameraOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
