// The skin test, mask and count, with the kernel chosen for the processor.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/skin_mask.h"

#include "analysis/skin_mask_kernels.h"

namespace analysis {

// The thresholds are stated on decimal coefficients (luma 0.3/0.59/0.11, red
// excess 0.877, JPEG colour-difference weights to five decimals). Scaled to
// integers they are exact; doubles are not (a sum that is exactly an integer
// can land a hair below it and truncate to the one under it). This is the
// integer form rewritten in a = R - G and d = G - B (see skin_mask_kernels.h),
// the same one the vector kernels evaluate; branch-free for the scalar mask.
bool IsSkinPixel(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
    using namespace detail;
    const int r = r8, g = g8, b = b8;
    const int a = r - g;
    const int d = g - b;
    const int cbHalf = -8437 * a - 25000 * d;
    const int cr = 50000 * a + 8131 * d;
    return (30 * r + 59 * g + 11 * b >= kMinBrightness100) & (70 * a + 11 * d >= kMinRedExcess) &
           (cbHalf > kCbHalfLow) & (cbHalf < kCbHalfHigh) & (cr >= kCrLow) & (cr < kCrHigh);
}

namespace detail {

namespace {

// Image rows as runs of consecutive pixels: the whole image is one run when
// its rows are not padded, which keeps the vector kernels off their tails.
template <typename Fn>
void ForEachRun(BgrImageView image, Fn&& fn) {
    if (image.width <= 0 || image.height <= 0) return;
    if (image.bytesPerRow == 3 * static_cast<std::ptrdiff_t>(image.width)) {
        fn(image.data, static_cast<std::ptrdiff_t>(image.width) * image.height);
        return;
    }
    for (int y = 0; y < image.height; ++y) fn(image.row(y), image.width);
}

}  // namespace

void MaskRunScalar(std::uint8_t* p, std::ptrdiff_t pixels) {
    for (std::ptrdiff_t i = 0; i < pixels; ++i, p += 3) {
        const std::uint8_t v = IsSkinPixel(p[2], p[1], p[0]) ? 0xFF : 0x00;
        p[0] = p[1] = p[2] = v;
    }
}

std::ptrdiff_t CountRunScalar(const std::uint8_t* p, std::ptrdiff_t pixels) {
    std::ptrdiff_t count = 0;
    for (std::ptrdiff_t i = 0; i < pixels; ++i, p += 3) {
        count += (p[0] & p[1] & p[2]) == 0xFF;
    }
    return count;
}

const char* SkinIsaName(SkinIsa isa) {
    switch (isa) {
        case SkinIsa::Scalar:
            return "scalar";
        case SkinIsa::Avx2:
            return "avx2";
        case SkinIsa::Avx512:
            return "avx512";
    }
    return "?";
}

bool SkinIsaSupported(SkinIsa isa) {
#if defined(__x86_64__)
    switch (isa) {
        case SkinIsa::Scalar:
            return true;
        case SkinIsa::Avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
        case SkinIsa::Avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni") &&
                   __builtin_cpu_supports("popcnt");
    }
    return false;
#else
    return isa == SkinIsa::Scalar;
#endif
}

SkinIsa SelectedSkinIsa() {
    static const SkinIsa selected = [] {
        if (SkinIsaSupported(SkinIsa::Avx512)) return SkinIsa::Avx512;
        if (SkinIsaSupported(SkinIsa::Avx2)) return SkinIsa::Avx2;
        return SkinIsa::Scalar;
    }();
    return selected;
}

SkinKernels KernelsFor(SkinIsa isa) {
#if defined(__x86_64__)
    switch (isa) {
        case SkinIsa::Avx2:
            return {MaskRunAvx2, CountRunAvx2};
        case SkinIsa::Avx512:
            return {MaskRunAvx512, CountRunAvx512};
        case SkinIsa::Scalar:
            break;
    }
#else
    (void)isa;  // only the scalar kernels exist here
#endif
    return {MaskRunScalar, CountRunScalar};
}

void BuildSkinMaskWith(SkinIsa isa, BgrImageView image) {
    const MaskRunFn maskRun = KernelsFor(isa).maskRun;
    ForEachRun(image, [maskRun](std::uint8_t* p, std::ptrdiff_t n) { maskRun(p, n); });
}

int CountSkinPixelsWith(SkinIsa isa, BgrImageView image) {
    const CountRunFn countRun = KernelsFor(isa).countRun;
    std::ptrdiff_t count = 0;
    ForEachRun(image, [&](const std::uint8_t* p, std::ptrdiff_t n) { count += countRun(p, n); });
    return static_cast<int>(count);
}

}  // namespace detail

void BuildSkinMask(BgrImageView image) {
    detail::BuildSkinMaskWith(detail::SelectedSkinIsa(), image);
}

int CountSkinPixels(BgrImageView image) {
    return detail::CountSkinPixelsWith(detail::SelectedSkinIsa(), image);
}

}  // namespace analysis
