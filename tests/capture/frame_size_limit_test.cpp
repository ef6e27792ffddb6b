// Which frame sizes a preview takes.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/frame_size_limit.h"
#include "capture/failure_words.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Being 64 bits wide, it keeps products such as 2000 * kMb in 64-bit arithmetic.
constexpr std::int64_t kMb = 1 << 20;

struct SizeCase {
    const char* name;
    std::int64_t width;
    std::int64_t height;
    std::int64_t frameBytes;
    // No value means that no limit is known, and a negative one means that the limit is already
    // exceeded.
    std::optional<std::int64_t> addressSpaceLeft;
    const char* problemHas;  // "" when the size is taken
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class FrameSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FrameSizeTest, RefusesWhatCannotReasonablyFit) {
    const SizeCase& c = GetParam();
    const std::optional<capture::Failure> refused =
        capture::frameSizeProblem(c.width, c.height, c.frameBytes, c.addressSpaceLeft);
    const QString problem = refused ? capture::inEnglish(*refused) : QString();
    if (*c.problemHas == '\0') {
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    } else {
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problemHas))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("%1 x %2").arg(c.width).arg(c.height)))
            << problem.toStdString();
        EXPECT_FALSE(problem.contains(QLatin1Char('\n')));
    }
}

// 7680 x 4320 is 33.2 megapixels and passes, while 8192 x 8192 is 67.1 and does not. With 8 bytes
// a pixel, four such frames need 2048 MB and break the 2000 MB limit too, yet the megapixel
// message is the one expected. 6000 x 6000 is 36 megapixels, so there only memory can refuse.
const SizeCase kSizeCases[] = {
    {"Vga", 640, 480, 640 * 480 * 2, std::nullopt, ""},
    {"EightKVideo", 7680, 4320, 7680 * 4320 * 2, std::nullopt, ""},
    {"OverFortyMegapixels", 8192, 8192, 8192 * 8192 * 4, std::nullopt, "40 megapixels"},
    {"OverFortyMegapixelsUnderALimit", 8192, 8192, 8192 * 8192 * 8, 2000 * kMb, "40 megapixels"},
    {"FitsTheLimit", 1920, 1080, 1920 * 1080 * 4, 400 * kMb, ""},
    // Four frames of 144 MB do not fit into 400 MB.
    {"TooLargeForTheLimit", 6000, 6000, 6000 * 6000 * 4, 400 * kMb, "memory limit"},
    {"NothingLeft", 640, 480, 640 * 480 * 2, -5 * kMb, "memory limit"},
};

INSTANTIATE_TEST_SUITE_P(Table, FrameSizeTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A PNG picture's size read from its header alone: a few bytes may claim
// gigabytes.
TEST(PngHeader, ItsSizeIsCheckedBeforeDecoding) {
    // The first 24 bytes of a PNG file, in a fixed array: GCC 16 takes the
    // inlined growth or cut of a vector for a write out of bounds.
    using Header = std::array<std::uint8_t, 24>;
    const auto header = [](std::uint32_t width, std::uint32_t height, const char* chunk) {
        Header bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
        std::size_t at = 12;
        for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<std::uint8_t>(chunk[i]);
        for (const std::uint32_t side : {width, height}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes[at++] = static_cast<std::uint8_t>((side >> shift) & 0xff);
            }
        }
        return bytes;
    };
    Header notPng{};
    notPng.fill('x');
    struct Case {
        const char* name;
        Header bytes;
        std::size_t size;  // how many of them the file has
        bool refused;
    };
    const std::vector<Case> cases = {
        {"30000 x 30000", header(30000, 30000, "IHDR"), 24, true},
        {"4 G x 4 G", header(0xffffffffU, 0xffffffffU, "IHDR"), 24, true},
        {"640 x 480", header(640, 480, "IHDR"), 24, false},
        {"no IHDR first", header(30000, 30000, "tEXt"), 24, false},
        {"cut short", header(30000, 30000, "IHDR"), 20, false},
        {"not a PNG", notPng, 24, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<capture::Failure> problem =
            capture::pngHeaderProblem(c.bytes.data(), c.size);
        EXPECT_EQ(problem.has_value(), c.refused)
            << (problem ? capture::inEnglish(*problem).toStdString() : "");
    }
}

}  // namespace
