/*
 * Tests the skin classifier, the kernels that turn a BGR image into a black and white mask in
 * place, and those that count a mask's white pixels. ReferenceSkin is the yardstick: the
 * single-pixel function and each supported kernel are compared with it over the whole colour
 * space. Further tests use chosen colours, whole images and awkward row lengths, filled from a
 * seeded generator so that a failure repeats. Masking overwrites its input, so expected values
 * come from the colours written or from a copy taken beforehand.
 */
#include "analysis/skin_mask.h"
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/skin_mask_kernels.h"

namespace {

using analysis::BgrImageView;
using analysis::IsSkinPixel;
using analysis::detail::BuildSkinMaskWith;
using analysis::detail::CountSkinPixelsWith;
using analysis::detail::kAllSkinIsas;
using analysis::detail::SkinIsa;
using analysis::detail::SkinIsaName;
using analysis::detail::SkinIsaSupported;

// The skin rule in its integer form, written out here independently of the
// library: brightness, red excess and the two truncated colour differences.
bool ReferenceSkin(int r, int g, int b) {
    // Brightness times 100, which keeps the weights whole: (89, 84, 34) gives 2670 + 4956 + 374 =
    // 8000, just enough for the limit of 80.
    const long luma100 = 30L * r + 59L * g + 11L * b;
    // Integer division drops the fraction towards zero, so the limits below act on whole numbers:
    // a sum of 46.9 becomes 46 and passes, while 47 fails. Rounding or flooring here would move
    // colours across the limits.
    const long cb = (-16874L * r - 33126L * g + 50000L * b) / 100000;
    const long cr = (50000L * r - 41869L * g - 8131L * b) / 100000;
    // The middle term is 0.877 * (red - brightness) > 6, scaled by 100000. Its product is at most
    // 17850 * 877, about 15.7 million, so a 32-bit long holds it.
    return luma100 >= 8000 && (100L * r - luma100) * 877 > 600000 && cb >= -50 && cb <= 0 &&
           cr >= 6 && cr <= 46;
}

// A BGR image in a buffer of its own, rows possibly padded.
struct Image {
    int width;
    int height;
    // Must stay declared before bytes: members are initialised in declaration order, and the
    // buffer's size is computed from this one.
    std::ptrdiff_t bytesPerRow;
    std::vector<std::uint8_t> bytes;

    Image(int w, int h, int padding = 0, std::uint8_t fill = 0)
        : width(w),
          height(h),
          bytesPerRow(3 * w + padding),
          bytes(static_cast<std::size_t>(bytesPerRow * h), fill) {}

    // Points into this image's own buffer, so take a fresh view after assigning to bytes, which
    // may move the storage.
    BgrImageView view() { return {bytes.data(), width, height, bytesPerRow}; }
    std::uint8_t* pixel(int x, int y) { return bytes.data() + y * bytesPerRow + 3 * x; }
};

// Deterministic pseudo-random numbers (xorshift64*).
class Random {
public:
    // The added 1 keeps seed 0 from giving a state of 0, which the shifts and exclusive ors in
    // next() would never leave.
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint32_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<std::uint32_t>((state_ * 0x2545F4914F6CDD1DULL) >> 32);
    }
    // Both ends are included: uniform(-10, 60) takes a remainder modulo 71, 0 to 70, and adds -10.
    // The remainder is made an int before the addition so that a negative lo works.
    int uniform(int lo, int hi) { return lo + static_cast<int>(next() % (hi - lo + 1)); }

private:
    std::uint64_t state_;
};

// Colours half of them near skin tones, so a frame masks to a mix.
void FillWithFaceLikeColours(Image& image, std::uint64_t seed) {
    // The same seed and image size give the same pixels on each run. Only pixels are written, so
    // any padding keeps the fill it was constructed with.
    Random random(seed);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            if (random.next() % 2 == 0) {
                const int r = random.uniform(110, 255);
                p[2] = static_cast<std::uint8_t>(r);
                // Green lies 5 to 90 below red, which gives the red excess that the skin rule asks
                // for. Blue is then derived from the green just stored, so the order of these
                // lines matters.
                p[1] = static_cast<std::uint8_t>(std::max(0, r - random.uniform(5, 90)));
                p[0] = static_cast<std::uint8_t>(std::max(0, p[1] - random.uniform(-10, 60)));
            } else {
                for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(random.next());
            }
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must differ
// within a suite.
std::string IsaParamName(const ::testing::TestParamInfo<SkinIsa>& info) {
    return SkinIsaName(info.param);
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper, and the test body would run on with the unsupported kernel.
#define SKIP_UNLESS_SUPPORTED(isa) \
    if (!SkinIsaSupported(isa)) GTEST_SKIP() << SkinIsaName(isa) << " not supported by this CPU"

// ---------------------------------------------------------------------------
// Single colours.

struct ColourCase {
    int r, g, b;
    bool skin;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ColourCase. Without it a failing parameter is printed as raw bytes.
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << "(" << c.r << ", " << c.g << ", " << c.b << ") " << (c.skin ? "skin" : "not skin");
}

class SkinColourTest : public ::testing::TestWithParam<ColourCase> {};

// Both the single-pixel test and a one-pixel mask on every kernel.
TEST_P(SkinColourTest, ClassifiesColour) {
    const ColourCase c = GetParam();
    EXPECT_EQ(IsSkinPixel(static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                          static_cast<std::uint8_t>(c.b)),
              c.skin);
    const std::uint8_t expected = c.skin ? 0xFF : 0x00;
    for (const SkinIsa isa : kAllSkinIsas) {
        // Passes over just this kernel. SKIP_UNLESS_SUPPORTED would end the test here and leave
        // the kernels after it unchecked.
        if (!SkinIsaSupported(isa)) continue;
        Image image(1, 1);
        // Stored blue first, while IsSkinPixel above takes red first.
        image.bytes = {static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.g),
                       static_cast<std::uint8_t>(c.r)};
        BuildSkinMaskWith(isa, image.view());
        EXPECT_EQ(image.bytes, std::vector<std::uint8_t>(3, expected)) << SkinIsaName(isa);
    }
}

// The Cb and Cr values in the notes are ReferenceSkin's differences plus 127: (200, 100, 100) has
// cr = 5000000 / 100000 = 50, noted as 177. The passing range of 6 to 46 is therefore 133 to 173
// in the notes.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SkinColourTest,
    ::testing::Values(ColourCase{0, 0, 0, false},        // brightness 0
                      ColourCase{255, 255, 255, false},  // no red excess
                      ColourCase{80, 80, 80, false},     // greys: no red excess
                      ColourCase{128, 128, 128, false}, ColourCase{200, 200, 200, false},
                      ColourCase{255, 0, 0, false},     // brightness 76.5, Cr 254
                      ColourCase{200, 150, 120, true},  // Y 161.7, Cb 104, Cr 154
                      ColourCase{180, 120, 90, true}, ColourCase{230, 190, 170, true},
                      ColourCase{255, 200, 180, true}, ColourCase{120, 80, 60, true},
                      ColourCase{100, 70, 50, false},    // only the brightness, 76.8, fails
                      ColourCase{200, 100, 100, false},  // only Cr, 177, fails
                      ColourCase{89, 77, 77, true},      // red-difference sum exactly 6
                      ColourCase{89, 84, 34, true},      // brightness exactly 80
                      ColourCase{163, 69, 69, false}));  // red-difference sum exactly 47

// ---------------------------------------------------------------------------
// Every colour.

TEST(SkinColourSpaceTest, IsSkinPixelMatchesIntegerRuleForEveryColour) {
    long skin = 0;
    long mismatches = 0;
    // Start outside 0 to 255, so the first skin colour replaces each of them, and finding no skin
    // at all fails the range checks.
    int minR = 256, maxR = -1, minG = 256, maxG = -1, minB = 256, maxB = -1;
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                const bool actual =
                    IsSkinPixel(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                static_cast<std::uint8_t>(b));
                // Counted before the non-skin colours are left out below, so a colour wrongly
                // accepted and one wrongly rejected both show up.
                mismatches += actual != ReferenceSkin(r, g, b);
                if (!actual) continue;
                ++skin;
                minR = std::min(minR, r), maxR = std::max(maxR, r);
                minG = std::min(minG, g), maxG = std::max(maxG, g);
                minB = std::min(minB, b), maxB = std::max(maxB, b);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The total and the channel ranges are fixed numbers, so they also catch a change made to the
    // library and ReferenceSkin alike, which the mismatch count would miss.
    EXPECT_EQ(skin, 1244803);
    EXPECT_EQ(std::tie(minR, maxR), std::make_tuple(89, 255));
    EXPECT_EQ(std::tie(minG, maxG), std::make_tuple(47, 255));
    EXPECT_EQ(std::tie(minB, maxB), std::make_tuple(0, 248));
}

class SkinKernelTest : public ::testing::TestWithParam<SkinIsa> {};

// All 2^24 colours as 256 images of 256 x 256 (one per red value, green down,
// blue across), each masked and counted by the kernels under test.
TEST_P(SkinKernelTest, MaskAndCountMatchIntegerRuleForEveryColour) {
    const SkinIsa isa = GetParam();
    SKIP_UNLESS_SUPPORTED(isa);
    Image image(256, 256);
    long total = 0;
    long wrongPixels = 0;
    long wrongCounts = 0;
    for (int r = 0; r < 256; ++r) {
        // One pointer can walk the whole buffer because this image has no padding. The colours are
        // written anew for each red value, since the previous round left a mask here.
        std::uint8_t* p = image.bytes.data();
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b, p += 3) {
                p[0] = static_cast<std::uint8_t>(b);
                p[1] = static_cast<std::uint8_t>(g);
                p[2] = static_cast<std::uint8_t>(r);
            }
        }
        BuildSkinMaskWith(isa, image.view());
        int expectedCount = 0;
        p = image.bytes.data();
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b, p += 3) {
                // The colour is recomputed from the loop variables, as the buffer now holds only
                // the mask. Pixels must therefore be visited in the order in which they were
                // filled.
                const bool skin = ReferenceSkin(r, g, b);
                const std::uint8_t v = skin ? 0xFF : 0x00;
                expectedCount += skin;
                if (p[0] != v || p[1] != v || p[2] != v) {
                    // Every wrong pixel is counted but only the first five are reported, so a
                    // broken kernel does not flood the log with up to 16.7 million failures.
                    if (++wrongPixels <= 5) {
                        ADD_FAILURE() << "colour (" << r << ", " << g << ", " << b << ")";
                    }
                }
            }
        }
        const int count = CountSkinPixelsWith(isa, image.view());
        wrongCounts += count != expectedCount;
        total += count;
    }
    EXPECT_EQ(wrongPixels, 0);
    EXPECT_EQ(wrongCounts, 0);
    EXPECT_EQ(total, 1244803);
}

// ---------------------------------------------------------------------------
// Whole images.

// Neither white nor black is skin, so masking a mask gives black.
TEST_P(SkinKernelTest, SecondPassTurnsMaskBlack) {
    const SkinIsa isa = GetParam();
    SKIP_UNLESS_SUPPORTED(isa);
    Image image(160, 120);
    FillWithFaceLikeColours(image, 7);
    BuildSkinMaskWith(isa, image.view());
    // Guards against an empty success: if the first pass had found no skin, the second would have
    // nothing to turn black.
    ASSERT_GT(CountSkinPixelsWith(isa, image.view()), 1000);
    ASSERT_TRUE(std::all_of(image.bytes.begin(), image.bytes.end(),
                            [](std::uint8_t v) { return v == 0x00 || v == 0xFF; }));

    BuildSkinMaskWith(isa, image.view());
    EXPECT_EQ(CountSkinPixelsWith(isa, image.view()), 0);
    EXPECT_TRUE(std::all_of(image.bytes.begin(), image.bytes.end(),
                            [](std::uint8_t v) { return v == 0x00; }));
}

TEST_P(SkinKernelTest, CountsUniformMasks) {
    const SkinIsa isa = GetParam();
    SKIP_UNLESS_SUPPORTED(isa);
    Image black(160, 120, 0, 0x00);
    Image white(160, 120, 0, 0xFF);
    EXPECT_EQ(CountSkinPixelsWith(isa, black.view()), 0);
    // 160 * 120 pixels, not the 57600 bytes that hold them.
    EXPECT_EQ(CountSkinPixelsWith(isa, white.view()), 19200);
}

INSTANTIATE_TEST_SUITE_P(AllKernels, SkinKernelTest, ::testing::ValuesIn(kAllSkinIsas),
                         IsaParamName);

struct Geometry {
    int width;
    int height;
    int padding;  // bytes after each row
};

void PrintTo(const Geometry& g, std::ostream* os) {
    *os << g.width << "x" << g.height << " padding " << g.padding;
}

class SkinGeometryTest : public ::testing::TestWithParam<std::tuple<SkinIsa, Geometry>> {};

// Odd widths leave every kernel a partial final block in each row; padding
// (filled with 0xFF, so a count that strays into it shows) stays untouched.
TEST_P(SkinGeometryTest, MasksAndCountsOnlyTheImagePixels) {
    const auto [isa, geometry] = GetParam();
    SKIP_UNLESS_SUPPORTED(isa);
    Image image(geometry.width, geometry.height, geometry.padding, 0xFF);
    FillWithFaceLikeColours(image, static_cast<std::uint64_t>(geometry.width));
    // A deep copy, made before masking: it supplies both the colours to judge and the padding
    // bytes that must survive.
    const Image original = image;
    BuildSkinMaskWith(isa, image.view());

    int expectedCount = 0;
    for (int y = 0; y < image.height; ++y) {
        for (std::ptrdiff_t i = 0; i < image.bytesPerRow; ++i) {
            const std::size_t at = static_cast<std::size_t>(y * image.bytesPerRow + i);
            // Steps back to the first byte of the pixel that holds byte i: for i = 4 that is byte
            // 3, the blue of the second pixel. In the padding the pointer is computed but not
            // read.
            const std::uint8_t* before = &original.bytes[at - static_cast<std::size_t>(i % 3)];
            std::uint8_t expected = original.bytes[at];
            if (i < 3 * image.width) {
                const bool skin = IsSkinPixel(before[2], before[1], before[0]);
                expected = skin ? 0xFF : 0x00;
                // The loop visits each pixel three times, once per byte, so only its first byte
                // adds to the count.
                expectedCount += skin && i % 3 == 0;
            }
            ASSERT_EQ(image.bytes[at], expected) << "row " << y << " byte " << i;
        }
    }
    EXPECT_EQ(CountSkinPixelsWith(isa, image.view()), expectedCount);
}

// Bytes 0xFF with probability 7/8, so runs of 0xFF cross pixel boundaries:
// only the three bytes of one pixel together make it white.
TEST_P(SkinGeometryTest, CountsPixelsWithAllThreeBytesFF) {
    const auto [isa, geometry] = GetParam();
    SKIP_UNLESS_SUPPORTED(isa);
    Image image(geometry.width, geometry.height, geometry.padding, 0xFF);
    Random random(static_cast<std::uint64_t>(geometry.height));
    int expectedCount = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            // 0xFE differs from 0xFF in the lowest bit alone, so a kernel that looks only at a
            // byte's top bit counts too many. The bytes FE FF FF, FF FE FF hold three 0xFF in a
            // row yet no white pixel.
            for (int c = 0; c < 3; ++c) p[c] = random.next() % 8 == 0 ? 0xFE : 0xFF;
            expectedCount += p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
        }
    }
    EXPECT_EQ(CountSkinPixelsWith(isa, image.view()), expectedCount);
}

// Each kernel runs on each geometry. Some row lengths are no multiple of three, such as 7 * 3 + 1
// = 22 bytes, so a kernel has to begin its pixels afresh at each row instead of running on through
// the buffer.
INSTANTIATE_TEST_SUITE_P(
    AllKernels, SkinGeometryTest,
    ::testing::Combine(::testing::ValuesIn(kAllSkinIsas),
                       ::testing::Values(Geometry{160, 120, 0}, Geometry{640, 480, 0},
                                         Geometry{161, 9, 13}, Geometry{7, 5, 1}, Geometry{1, 4, 2},
                                         Geometry{63, 3, 0}, Geometry{65, 3, 5},
                                         Geometry{160, 4, 32})),
    [](const auto& info) {
        // Size and padding all go into the name, for instance 160x120_pad0 and 160x4_pad32 after
        // the kernel's name, which keeps the names unique.
        const Geometry g = std::get<1>(info.param);
        return std::string(SkinIsaName(std::get<0>(info.param))) + "_" + std::to_string(g.width) +
               "x" + std::to_string(g.height) + "_pad" + std::to_string(g.padding);
    });

}  // namespace
