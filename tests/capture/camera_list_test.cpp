/*
 * Checks which cameras are listed, in what order, and how a PipeWire camera is found again. The
 * first two parts are table-driven: each row gives reported entries and the indexes expected back,
 * and one parameterised test runs every row through cameraOrder or sharedCameraOrder. The last
 * part looks cameras up by id in a small list built by hand. All input is literal, so the expected
 * results do not depend on the devices of the machine.
 */
#include "capture/camera_list.h"
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/shared_cameras.h"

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
    // Positions in entries, in the order wanted: {1, 0} puts the second entry first. An entry to
    // be left out has no position here.
    std::vector<std::size_t> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OrderCase; otherwise a failing row is printed as raw bytes.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class CameraOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CameraOrderTest, V4l2NodesByNumberEachOnce) {
    EXPECT_EQ(capture::cameraOrder(GetParam().entries), GetParam().expected);
}

capture::DeviceEntry entry(const char* name, const char* path) {
    return {QString::fromUtf8(name), QString::fromUtf8(path)};
}

// In NumericNotAlphabetic a text sort would put video10 before video2 and give {2, 0, 1}; by
// number it is {2, 1, 0}. In SameNodeFromTwoProvidersOnce entries 0 and 1 share a node and the one
// reported first stays, hence {0, 2}.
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

// The row's name becomes the end of the test's name, so it must be unique in the table and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CameraOrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- PipeWire's cameras ---------------------------------------------------------

struct SharedOrderCase {
    const char* name;
    std::vector<capture::SharedNodeEntry> entries;
    std::vector<std::size_t> expected;
};

void PrintTo(const SharedOrderCase& c, std::ostream* out) { *out << c.name; }

class SharedCameraOrderTest : public ::testing::TestWithParam<SharedOrderCase> {};

TEST_P(SharedCameraOrderTest, VideoSourcesThatAreCamerasBySerial) {
    EXPECT_EQ(capture::sharedCameraOrder(GetParam().entries), GetParam().expected);
}

// The defaults describe a camera, so a row spells out class or role only where that is what it
// tests.
capture::SharedNodeEntry node(const char* name, const char* serial,
                              const char* mediaClass = "Video/Source",
                              const char* role = "Camera") {
    return {QString::fromUtf8(name) + QStringLiteral(" camera"),
            QString::fromUtf8(name),
            QString::fromUtf8(serial),
            QString::fromUtf8(mediaClass),
            QString::fromUtf8(role),
            {}};
}

// As text, "100" sorts before "42" and "9", which would give {0, 1, 2}; as numbers the order is
// {2, 1, 0}. Two entries with serial 40 count as one node even though their names differ, and the
// first stays.
const SharedOrderCase kSharedOrderCases[] = {
    {"None", {}, {}},
    {"BySerialAsNumberNotAsText", {node("b", "100"), node("a", "42"), node("c", "9")}, {2, 1, 0}},
    {"NoRoleCounts", {node("plain", "40", "Video/Source", "")}, {0}},
    {"OtherRolesLeftOut", {node("screen", "40", "Video/Source", "Screen"), node("cam", "41")}, {1}},
    {"OtherClassesLeftOut",
     {node("sink", "40", "Video/Sink"), node("mic", "41", "Audio/Source"),
      node("duplex", "42", "Video/Duplex"), node("cam", "43")},
     {3}},
    {"SameSerialOnce", {node("cam", "40"), node("cam again", "40")}, {0}},
    {"NeitherNameNorSerialLeftOut", {node("", ""), node("cam", "41")}, {1}},
    {"WithoutSerialLast", {node("unnumbered", ""), node("cam", "41")}, {1, 0}},
};

INSTANTIATE_TEST_SUITE_P(Table, SharedCameraOrderTest, ::testing::ValuesIn(kSharedOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

capture::SharedCamera sharedCamera(int index, const char* name, const char* serial) {
    return {
        index, QStringLiteral("camera"), QString::fromUtf8(name), QString::fromUtf8(serial), {}};
}

// A camera is found again by its node name, whatever serial its node has
// now; a node without a name, by its serial.
TEST(FindSharedCamera, ByNameElseBySerial) {
    const std::vector<capture::SharedCamera> cameras{sharedCamera(0, "usb-cam", "77"),
                                                     sharedCamera(1, "", "80")};
    const auto byName = capture::findSharedCamera(cameras, QStringLiteral("usb-cam"));
    ASSERT_TRUE(byName.has_value());
    EXPECT_EQ(byName->serial, QStringLiteral("77"));
    // With both a name and a serial present, the target is the serial, although the lookup went by
    // name.
    EXPECT_EQ(byName->target(), QStringLiteral("77"));
    const auto bySerial = capture::findSharedCamera(cameras, QStringLiteral("80"));
    ASSERT_TRUE(bySerial.has_value());
    EXPECT_EQ(bySerial->index, 1);
    // A named node is not found by its serial: the serial changes when the
    // node comes back.
    EXPECT_FALSE(capture::findSharedCamera(cameras, QStringLiteral("77")).has_value());
    // An id that no camera answers to gives an empty optional, not the nearest or first camera.
    EXPECT_FALSE(capture::findSharedCamera(cameras, QStringLiteral("gone-cam")).has_value());
    EXPECT_FALSE(capture::findSharedCamera(cameras, QString()).has_value());
}

}  // namespace
