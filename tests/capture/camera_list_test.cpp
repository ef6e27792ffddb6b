#include "camera_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// --- Camera order -----------------------------------------------------------

struct OrderCase {
    const char* name;
    std::vector<capture::DeviceEntry> entries;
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
