#include "skin_mask.h"

#include "skin_mask_kernels.h"

namespace analysis {

// The thresholds are stated on decimal coefficients (luma 0.3/0.59/0.11, red
// excess 0.877, JPEG colour-difference weights to five decimals). Scaled to
// integers they are exact; doubles are not (a sum that is exactly an integer
// can land a hair below it and truncate to the one under it).
bool IsSkinPixel(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
    const long r = r8, g = g8, b = b8;
    const long luma100 = 30 * r + 59 * g + 11 * b;
    if (luma100 < 8000) return false;                               // Y >= 80
    if ((100 * r - luma100) * 877 <= 600000) return false;          // V > 6
    const long cb = (-16874 * r - 33126 * g + 50000 * b) / 100000;  // truncates toward 0
    if (cb < -50 || cb > 0) return false;                           // 76 < Cb < 128
    const long cr = (50000 * r - 41869 * g - 8131 * b) / 100000;
    return cr >= 6 && cr <= 46;  // 132 < Cr < 174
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
        const std::uint8_t v = IsSkinDerived(p[2], p[1], p[0]) ? 0xFF : 0x00;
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
#if defined(__x86_64__) || defined(__i386__)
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
    switch (isa) {
        case SkinIsa::Avx2:
            return {MaskRunAvx2, CountRunAvx2};
        case SkinIsa::Avx512:
            return {MaskRunAvx512, CountRunAvx512};
        case SkinIsa::Scalar:
            break;
    }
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
