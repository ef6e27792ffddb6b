// Which frame sizes a preview takes.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/frame_size_limit.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr std::int64_t kMb = 1 << 20;

struct SizeCase {
    const char* name;
    std::int64_t width;
    std::int64_t height;
    std::int64_t frameBytes;
    std::optional<std::int64_t> addressSpaceLeft;
    const char* problemHas;  // "" when the size is taken
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class FrameSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FrameSizeTest, RefusesWhatCannotReasonablyFit) {
    const SizeCase& c = GetParam();
    const QString problem =
        capture::frameSizeProblem(c.width, c.height, c.frameBytes, c.addressSpaceLeft);
    if (*c.problemHas == '\0') {
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    } else {
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problemHas))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("%1 x %2").arg(c.width).arg(c.height)))
            << problem.toStdString();
        EXPECT_FALSE(problem.contains(QLatin1Char('\n')));
    }
}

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

}  // namespace
