/*
 * Checks which mode chooseCameraMode picks from the formats a camera offers. Each row holds the
 * offer as GStreamer caps text, the wanted frame rate, an optional least size and the expected
 * mode. The one test parses the text, asks for a mode and compares its caps and JPEG flag with the
 * row. GStreamer has to be initialised before the parsing, which the fixture does ahead of each
 * row.
 */
#include "capture/camera_mode.h"
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/gst_handles.h"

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
    // Alternatives are separated by semicolons; braces hold a list of values and brackets a range.
    const char* deviceCaps;
    // A rate to reach, not to match: asked for 10, a camera offering 30, 15 and 5 is expected to
    // run at 15.
    int wantedFps;
    // Holds nothing where no offered format can be used.
    std::optional<CameraMode> expected;
    // Last and with a default, so that rows without a size wish can leave it out.
    capture::ModeSize atLeast = {};
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class ChooseCameraModeTest : public ::testing::TestWithParam<ModeCase> {
protected:
    // Parsing caps needs an initialised GStreamer. The table keeps caps as plain text, so it can
    // be built before this has run.
    void SetUp() override { capture::gst::ensureInitialized(); }
};

TEST_P(ChooseCameraModeTest, PicksTheCheapestUsefulMode) {
    const ModeCase& c = GetParam();
    const capture::gst::CapsPtr caps{gst_caps_from_string(c.deviceCaps)};
    // Malformed text parses to null, which means a mistake in the row. The text EMPTY parses to
    // caps without any structure, so that row gets past this check and reaches the chooser.
    ASSERT_TRUE(caps) << c.deviceCaps;
    const std::optional<CameraMode> mode =
        capture::chooseCameraMode(caps.get(), c.wantedFps, c.atLeast);
    // Stops the test on a mismatch; after it, c.expected holds a value whenever mode does, so it
    // can be dereferenced below.
    ASSERT_EQ(mode.has_value(), c.expected.has_value());
    if (mode) {
        // Compared as text, so field order and the way a rate is written count too: 30000/1001
        // must not come back rounded. Standard strings keep a failure message readable.
        EXPECT_EQ(mode->caps.toStdString(), c.expected->caps.toStdString());
        EXPECT_EQ(mode->jpeg, c.expected->jpeg);
    }
}

// In the first row 5/1 misses the wanted 10, so 320x240 raw runs at 15/1, the slowest rate that
// suffices. Size can outweigh avoiding JPEG: 640x480 JPEG beats 1280x720 raw. If every rate is too
// low the fastest wins, here 15/2 (7.5) over 5/1. With a least size of 640x480, 640x360 fails on
// height and 1280x720 is the smallest that fits; a camera with nothing that large gives its
// largest mode instead.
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
    // For the face judge (at least 640 x 480): the smallest mode so large.
    {"AtLeastVgaTakesVgaOverSmaller",
     "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1;"
     "image/jpeg,width=1920,height=1080,framerate=30/1;"
     "image/jpeg,width=640,height=480,framerate=30/1",
     10,
     CameraMode{"image/jpeg,width=640,height=480,framerate=30/1", true},
     {640, 480}},
    {"AtLeastVgaTakesTheSmallestLarger",
     "image/jpeg,width=3840,height=2160,framerate=30/1;"
     "image/jpeg,width=1920,height=1080,framerate=30/1;"
     "image/jpeg,width=1280,height=720,framerate=30/1;"
     "image/jpeg,width=640,height=360,framerate=30/1",
     10,
     CameraMode{"image/jpeg,width=1280,height=720,framerate=30/1", true},
     {640, 480}},
    {"AtLeastVgaFromRanges",
     "video/x-raw,format=RGB,width=[1,4096],height=[1,4096],framerate=[0/1,60/1]",
     10,
     CameraMode{"video/x-raw,format=RGB,width=640,height=480,framerate=10/1", false},
     {640, 480}},
    {"AtLeastVgaOnASmallCameraTakesItsLargest",
     "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1;"
     "video/x-raw,format=YUY2,width=160,height=120,framerate=30/1",
     10,
     CameraMode{"video/x-raw,format=YUY2,width=320,height=240,framerate=30/1", false},
     {640, 480}},
    {"OnlyH264", "video/x-h264,width=640,height=480,framerate=30/1", 10, std::nullopt},
    {"Empty", "EMPTY", 10, std::nullopt},
};

// Rows are listed in test output under their own names instead of numbers, so a single one can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Table, ChooseCameraModeTest, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
