#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Internal to the frame analysis: the per-instruction-set kernels behind
// BuildSkinMask and CountSkinPixels. The public functions pick the widest set
// the CPU runs; tests and the benchmark reach every set through this header.

#include <cstddef>
#include <cstdint>

#include "analysis/bgr_image_view.h"

namespace analysis::detail {

enum class SkinIsa { Scalar, Avx2, Avx512 };

inline constexpr SkinIsa kAllSkinIsas[] = {SkinIsa::Scalar, SkinIsa::Avx2, SkinIsa::Avx512};

// "scalar", "avx2" or "avx512" (AVX-512 F, BW, VBMI and VNNI).
const char* SkinIsaName(SkinIsa isa);

// Whether this CPU and OS can run the kernels of `isa`.
bool SkinIsaSupported(SkinIsa isa);

// The widest supported set; what the public functions use.
SkinIsa SelectedSkinIsa();

// Mask and count over one run of `pixels` consecutive BGR pixels (3 bytes
// each, no gaps). Neither touches a byte outside the run.
using MaskRunFn = void (*)(std::uint8_t* bgr, std::ptrdiff_t pixels);
using CountRunFn = std::ptrdiff_t (*)(const std::uint8_t* bgr, std::ptrdiff_t pixels);

struct SkinKernels {
    MaskRunFn maskRun;
    CountRunFn countRun;
};

// Precondition: SkinIsaSupported(isa).
SkinKernels KernelsFor(SkinIsa isa);

// BuildSkinMask and CountSkinPixels with a chosen set.
void BuildSkinMaskWith(SkinIsa isa, BgrImageView image);
int CountSkinPixelsWith(SkinIsa isa, BgrImageView image);

// The kernels of each set; the vector ones exist on x86-64 only and may only
// be called when supported.
void MaskRunScalar(std::uint8_t* bgr, std::ptrdiff_t pixels);
std::ptrdiff_t CountRunScalar(const std::uint8_t* bgr, std::ptrdiff_t pixels);
void MaskRunAvx2(std::uint8_t* bgr, std::ptrdiff_t pixels);
std::ptrdiff_t CountRunAvx2(const std::uint8_t* bgr, std::ptrdiff_t pixels);
void MaskRunAvx512(std::uint8_t* bgr, std::ptrdiff_t pixels);
std::ptrdiff_t CountRunAvx512(const std::uint8_t* bgr, std::ptrdiff_t pixels);

// The skin rule rewritten for the kernels, all in 32-bit integers. With
// a = R - G and d = G - B (each -255..255):
//   brightness  30R + 59G + 11B >= 8000
//   red excess  (100R - (30R + 59G + 11B)) * 877 > 600000
//               <=> 70R - 59G - 11B = 70a + 11d >= 685        (600000/877 = 684.1)
//   Cb          trunc(N / 100000) in [-50, 0], N = -16874R - 33126G + 50000B
//               <=> -5100000 < N < 100000; N = -16874a - 50000d is even, so
//               <=> -2550000 < -8437a - 25000d < 50000
//   Cr          trunc(N / 100000) in [6, 46], N = 50000R - 41869G - 8131B
//               <=> 600000 <= N < 4700000, N = 50000a + 8131d = 25000(2a) + 8131d
// Every coefficient on the right fits in 16 bits, so each form is one or two
// multiply-add steps on 16-bit pairs. The tests check all 2^24 colours.
inline constexpr int kMinBrightness100 = 8000;
inline constexpr int kMinRedExcess = 685;
inline constexpr int kCbHalfLow = -2550000;  // exclusive
inline constexpr int kCbHalfHigh = 50000;    // exclusive
inline constexpr int kCrLow = 600000;        // inclusive
inline constexpr int kCrHigh = 4700000;      // exclusive

}  // namespace analysis::detail
