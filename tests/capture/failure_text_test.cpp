#include "failure_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// --- Error reasons ------------------------------------------------------------

struct ErrorCase {
    const char* name;
    GQuark (*domain)();
    int code;
    GstFlowReturn flow;
    const char* reasonStartsWith;
    bool negotiation;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class DescribeErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DescribeErrorTest, NamesTheCauseByDomainAndCode) {
    const ErrorCase& c = GetParam();
    const QString reason = capture::describeError(
        c.domain(), c.code, QStringLiteral("Device said\nsomething."), c.flow);
    EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.reasonStartsWith))) << reason.toStdString();
    EXPECT_TRUE(reason.endsWith(QStringLiteral(": Device said something.")))
        << reason.toStdString();
    EXPECT_FALSE(reason.contains(QLatin1Char('\n')));
    EXPECT_EQ(capture::isNegotiationError(c.domain(), c.code, c.flow), c.negotiation);
}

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

}  // namespace
