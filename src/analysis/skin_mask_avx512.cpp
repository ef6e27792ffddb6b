// Mask and count kernels for AVX-512 (F, BW, VBMI and VNNI). Compiled for any
// x86-64: only these functions carry the wider target and they run only
// after the CPU check in skin_mask.cpp.
// SPDX-License-Identifier: GPL-3.0-or-later

#include <array>
#include <cstdint>

#include "analysis/skin_mask_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define SITBACK_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vnni,popcnt")))

namespace analysis::detail {

namespace {

using ByteTable = std::array<std::uint8_t, 64>;

// The mask works on blocks of 64 pixels (192 bytes, three registers) and
// writes a block only after reading it whole. Narrower blocks written in
// place would have each 64-byte store overlap the next block's load, which
// stalls store-to-load forwarding on every block.
constexpr int kBlockPixels = 64;
constexpr int kBlockBytes = 3 * kBlockPixels;

// Pixels 16g..16g+15 of a block to one pixel per 32-bit lane, the lane's
// bytes taken from the pixel's bytes `order` (0 blue, 1 green, 2 red). Index
// bit 6 picks the second of the two registers the group spans.
constexpr ByteTable MakeGatherIndex(int group, std::array<int, 4> order) {
    const int firstRegister = 48 * group / 64;
    ByteTable t{};
    for (int i = 0; i < 16; ++i) {
        const int blue = 48 * group + 3 * i - 64 * firstRegister;
        for (int j = 0; j < 4; ++j) t[4 * i + j] = static_cast<std::uint8_t>(blue + order[j]);
    }
    return t;
}

// From one flag byte per pixel to bytes 64 * part .. 64 * part + 63 of the block.
constexpr ByteTable MakeScatterIndex(int part) {
    ByteTable t{};
    for (int j = 0; j < 64; ++j) t[j] = static_cast<std::uint8_t>((64 * part + j) / 3);
    return t;
}

// R, G, G, B for the skin test: its multiply-add steps read (R, G) and (G, B).
constexpr std::array<int, 4> kRggb = {2, 1, 1, 0};
alignas(64) constexpr std::array<ByteTable, 4> kGatherIndex = {
    MakeGatherIndex(0, kRggb), MakeGatherIndex(1, kRggb), MakeGatherIndex(2, kRggb),
    MakeGatherIndex(3, kRggb)};
// B, G, R, B for the count.
constexpr std::array<int, 4> kBgrb = {0, 1, 2, 0};
alignas(64) constexpr std::array<ByteTable, 4> kCountIndex = {
    MakeGatherIndex(0, kBgrb), MakeGatherIndex(1, kBgrb), MakeGatherIndex(2, kBgrb),
    MakeGatherIndex(3, kBgrb)};
alignas(64) constexpr std::array<ByteTable, 3> kScatterIndex = {
    MakeScatterIndex(0), MakeScatterIndex(1), MakeScatterIndex(2)};

// Four signed bytes, or two signed 16-bit values, packed into one 32-bit lane.
constexpr int Bytes4(int b0, int b1, int b2, int b3) {
    return static_cast<int>((static_cast<std::uint32_t>(b0) & 0xFF) |
                            ((static_cast<std::uint32_t>(b1) & 0xFF) << 8) |
                            ((static_cast<std::uint32_t>(b2) & 0xFF) << 16) |
                            ((static_cast<std::uint32_t>(b3) & 0xFF) << 24));
}
constexpr int Pair16(int lo, int hi) {
    return static_cast<int>((static_cast<std::uint32_t>(lo) & 0xFFFF) |
                            ((static_cast<std::uint32_t>(hi) & 0xFFFF) << 16));
}

// Skin lanes of the sixteen pixels whose R, G, G, B bytes fill `rggb`'s lanes.
// The dot-product steps start from the negated lower bounds, so each test
// becomes "at least 0" (brightness, red excess) or an unsigned "below the
// width of the range" (the two colour differences).
SITBACK_AVX512 inline __mmask16 SkinLanes(__m512i rggb) {
    const __m512i brightness = _mm512_dpbusd_epi32(_mm512_set1_epi32(-kMinBrightness100), rggb,
                                                   _mm512_set1_epi32(Bytes4(30, 59, 0, 11)));
    const __m512i redExcess = _mm512_dpbusd_epi32(_mm512_set1_epi32(-kMinRedExcess), rggb,
                                                  _mm512_set1_epi32(Bytes4(70, -59, 0, -11)));
    // (R - G, G - B) and (2(R - G), G - B) as 16-bit pairs.
    const __m512i ad = _mm512_maddubs_epi16(rggb, _mm512_set1_epi32(Bytes4(1, -1, 1, -1)));
    const __m512i a2d = _mm512_maddubs_epi16(rggb, _mm512_set1_epi32(Bytes4(2, -2, 1, -1)));
    const __m512i cbHalf = _mm512_dpwssd_epi32(_mm512_set1_epi32(-(kCbHalfLow + 1)), ad,
                                               _mm512_set1_epi32(Pair16(-8437, -25000)));
    const __m512i cr = _mm512_dpwssd_epi32(_mm512_set1_epi32(-kCrLow), a2d,
                                           _mm512_set1_epi32(Pair16(25000, 8131)));

    __mmask16 k = _mm512_testn_epi32_mask(_mm512_or_si512(brightness, redExcess),
                                          _mm512_set1_epi32(INT32_MIN));  // both signs clear
    k = _mm512_mask_cmplt_epu32_mask(k, cbHalf, _mm512_set1_epi32(kCbHalfHigh - kCbHalfLow - 1));
    k = _mm512_mask_cmplt_epu32_mask(k, cr, _mm512_set1_epi32(kCrHigh - kCrLow));
    return k;
}

SITBACK_AVX512 inline __m512i Load(const ByteTable& table) {
    return _mm512_load_si512(table.data());
}

// vpermb over one register. (The zero-masking form with a full mask compiles
// to the same instruction and spares GCC 12 a false "maybe uninitialized".)
SITBACK_AVX512 inline __m512i PermuteBytes(const ByteTable& index, __m512i v) {
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, Load(index), v);
}

SITBACK_AVX512 inline std::uint64_t ByteMaskBelow(std::ptrdiff_t bytes) {
    if (bytes >= 64) return ~std::uint64_t{0};
    if (bytes <= 0) return 0;
    return (std::uint64_t{1} << bytes) - 1;
}

// Masks one block in place: all 192 bytes, or with kPartial only the first
// `valid` bytes (the rest is neither read nor written).
template <bool kPartial>
SITBACK_AVX512 inline void MaskBlock(std::uint8_t* p, std::ptrdiff_t valid = kBlockBytes) {
    __m512i v0, v1, v2;
    if constexpr (kPartial) {
        v0 = _mm512_maskz_loadu_epi8(ByteMaskBelow(valid), p);
        v1 = _mm512_maskz_loadu_epi8(ByteMaskBelow(valid - 64), p + 64);
        v2 = _mm512_maskz_loadu_epi8(ByteMaskBelow(valid - 128), p + 128);
    } else {
        v0 = _mm512_loadu_si512(p);
        v1 = _mm512_loadu_si512(p + 64);
        v2 = _mm512_loadu_si512(p + 128);
    }
    // Group 0 lies in v0, group 1 in v0:v1, group 2 in v1:v2, group 3 in v2.
    const __mmask16 k0 = SkinLanes(PermuteBytes(kGatherIndex[0], v0));
    const __mmask16 k1 = SkinLanes(_mm512_permutex2var_epi8(v0, Load(kGatherIndex[1]), v1));
    const __mmask16 k2 = SkinLanes(_mm512_permutex2var_epi8(v1, Load(kGatherIndex[2]), v2));
    const __mmask16 k3 = SkinLanes(PermuteBytes(kGatherIndex[3], v2));
    const __mmask64 skin = _mm512_kunpackd(_mm512_kunpackw(k3, k2), _mm512_kunpackw(k1, k0));
    const __m512i flags = _mm512_movm_epi8(skin);  // one byte per pixel
    const __m512i out0 = PermuteBytes(kScatterIndex[0], flags);
    const __m512i out1 = PermuteBytes(kScatterIndex[1], flags);
    const __m512i out2 = PermuteBytes(kScatterIndex[2], flags);
    if constexpr (kPartial) {
        _mm512_mask_storeu_epi8(p, ByteMaskBelow(valid), out0);
        _mm512_mask_storeu_epi8(p + 64, ByteMaskBelow(valid - 64), out1);
        _mm512_mask_storeu_epi8(p + 128, ByteMaskBelow(valid - 128), out2);
    } else {
        _mm512_storeu_si512(p, out0);
        _mm512_storeu_si512(p + 64, out1);
        _mm512_storeu_si512(p + 128, out2);
    }
}

// White pixels among the 64 of a block, of which only the first `valid`
// bytes are read (zeros, never white, stand in for the rest). Each pixel's
// bytes B, G, R, B go to one 32-bit lane, white when the lane is all ones.
SITBACK_AVX512 inline std::ptrdiff_t CountWhite64(const std::uint8_t* p, std::ptrdiff_t valid) {
    const __m512i v0 = _mm512_maskz_loadu_epi8(ByteMaskBelow(valid), p);
    const __m512i v1 = _mm512_maskz_loadu_epi8(ByteMaskBelow(valid - 64), p + 64);
    const __m512i v2 = _mm512_maskz_loadu_epi8(ByteMaskBelow(valid - 128), p + 128);
    const __m512i ones = _mm512_set1_epi32(-1);
    const __mmask16 k0 = _mm512_cmpeq_epi32_mask(PermuteBytes(kCountIndex[0], v0), ones);
    const __mmask16 k1 =
        _mm512_cmpeq_epi32_mask(_mm512_permutex2var_epi8(v0, Load(kCountIndex[1]), v1), ones);
    const __mmask16 k2 =
        _mm512_cmpeq_epi32_mask(_mm512_permutex2var_epi8(v1, Load(kCountIndex[2]), v2), ones);
    const __mmask16 k3 = _mm512_cmpeq_epi32_mask(PermuteBytes(kCountIndex[3], v2), ones);
    const __mmask64 white = _mm512_kunpackd(_mm512_kunpackw(k3, k2), _mm512_kunpackw(k1, k0));
    return static_cast<std::ptrdiff_t>(_mm_popcnt_u64(white));
}

}  // namespace

SITBACK_AVX512 void MaskRunAvx512(std::uint8_t* p, std::ptrdiff_t pixels) {
    for (; pixels >= kBlockPixels; pixels -= kBlockPixels, p += kBlockBytes) MaskBlock<false>(p);
    if (pixels > 0) MaskBlock<true>(p, 3 * pixels);
}

SITBACK_AVX512 std::ptrdiff_t CountRunAvx512(const std::uint8_t* p, std::ptrdiff_t pixels) {
    std::ptrdiff_t count = 0;
    for (; pixels >= kBlockPixels; pixels -= kBlockPixels, p += kBlockBytes) {
        count += CountWhite64(p, kBlockBytes);
    }
    if (pixels > 0) count += CountWhite64(p, 3 * pixels);
    return count;
}

}  // namespace analysis::detail

#endif  // __x86_64__
