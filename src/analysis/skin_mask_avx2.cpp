// Mask and count kernels for AVX2. Compiled for any x86-64: only these
// functions carry the wider target and they run only after the CPU check in
// skin_mask.cpp.
// SPDX-License-Identifier: GPL-3.0-or-later

#include <array>
#include <cstring>

#include "analysis/skin_mask_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define SITBACK_AVX2 __attribute__((target("avx2,popcnt")))

namespace analysis::detail {

namespace {

using ByteTable = std::array<std::uint8_t, 32>;

// Eight packed BGR pixels loaded as two 16-byte halves, the second from 8
// bytes in (so pixels 4..7 sit at its bytes 4..15), to one pixel per 32-bit
// lane, bytes R, G, G, B.
constexpr ByteTable MakeGatherIndex() {
    ByteTable t{};
    for (int half = 0; half < 2; ++half) {
        for (int i = 0; i < 4; ++i) {
            const int first = 3 * i + 4 * half;  // blue byte of the pixel in this half
            t[16 * half + 4 * i + 0] = static_cast<std::uint8_t>(first + 2);
            t[16 * half + 4 * i + 1] = static_cast<std::uint8_t>(first + 1);
            t[16 * half + 4 * i + 2] = static_cast<std::uint8_t>(first + 1);
            t[16 * half + 4 * i + 3] = static_cast<std::uint8_t>(first);
        }
    }
    return t;
}

// From one flag byte per pixel (pixels 0..15 in the low half, 16..31 in the
// high half) to output bytes 32 * part .. 32 * part + 31 of 32 packed pixels.
// Each 16-byte half of an output takes its flags from a half holding them.
constexpr ByteTable MakeScatterIndex(int part) {
    ByteTable t{};
    for (int j = 0; j < 32; ++j) t[j] = static_cast<std::uint8_t>((32 * part + j) / 3 % 16);
    return t;
}

alignas(32) constexpr ByteTable kGatherIndex = MakeGatherIndex();
alignas(32) constexpr std::array<ByteTable, 3> kScatterIndex = {
    MakeScatterIndex(0), MakeScatterIndex(1), MakeScatterIndex(2)};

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

SITBACK_AVX2 inline __m256i Set(int v) { return _mm256_set1_epi32(v); }

// All ones in the lane of each skin pixel among the eight at `p` (24 bytes,
// nothing read beyond them).
SITBACK_AVX2 inline __m256i SkinLanes8(const std::uint8_t* p) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m256i bgr = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
    const __m256i rggb = _mm256_shuffle_epi8(
        bgr, _mm256_load_si256(reinterpret_cast<const __m256i*>(kGatherIndex.data())));
    // (R - G, G - B), (2(R - G), G - B) and (30R + 59G, 11B) as 16-bit pairs.
    const __m256i ad = _mm256_maddubs_epi16(rggb, Set(Bytes4(1, -1, 1, -1)));
    const __m256i a2d = _mm256_maddubs_epi16(rggb, Set(Bytes4(2, -2, 1, -1)));
    const __m256i yParts = _mm256_maddubs_epi16(rggb, Set(Bytes4(30, 59, 0, 11)));

    const __m256i brightness = _mm256_madd_epi16(yParts, Set(Pair16(1, 1)));
    const __m256i redExcess = _mm256_madd_epi16(ad, Set(Pair16(70, 11)));
    const __m256i cbHalf = _mm256_madd_epi16(ad, Set(Pair16(-8437, -25000)));
    const __m256i cr = _mm256_madd_epi16(a2d, Set(Pair16(25000, 8131)));

    const __m256i bright = _mm256_cmpgt_epi32(brightness, Set(kMinBrightness100 - 1));
    const __m256i red = _mm256_cmpgt_epi32(redExcess, Set(kMinRedExcess - 1));
    const __m256i cbIn = _mm256_and_si256(_mm256_cmpgt_epi32(cbHalf, Set(kCbHalfLow)),
                                          _mm256_cmpgt_epi32(Set(kCbHalfHigh), cbHalf));
    const __m256i crIn = _mm256_and_si256(_mm256_cmpgt_epi32(cr, Set(kCrLow - 1)),
                                          _mm256_cmpgt_epi32(Set(kCrHigh), cr));
    return _mm256_and_si256(_mm256_and_si256(bright, red), _mm256_and_si256(cbIn, crIn));
}

// Masks 32 pixels (96 bytes) in place.
SITBACK_AVX2 inline void Mask32(std::uint8_t* p) {
    const __m256i m0 = SkinLanes8(p);
    const __m256i m1 = SkinLanes8(p + 24);
    const __m256i m2 = SkinLanes8(p + 48);
    const __m256i m3 = SkinLanes8(p + 72);
    // Packing works per 16-byte half, so the flag bytes come out in groups
    // of four pixels: m0[0..3] m1[0..3] m2[0..3] m3[0..3] m0[4..7] ...
    const __m256i packed =
        _mm256_packs_epi16(_mm256_packs_epi32(m0, m1), _mm256_packs_epi32(m2, m3));
    const __m256i flags =
        _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    const __m256i low = _mm256_permute4x64_epi64(flags, 0x44);   // pixels 0..15 twice
    const __m256i high = _mm256_permute4x64_epi64(flags, 0xEE);  // pixels 16..31 twice
    const __m256i* scatter = reinterpret_cast<const __m256i*>(kScatterIndex.data());
    __m256i* out = reinterpret_cast<__m256i*>(p);
    _mm256_storeu_si256(out, _mm256_shuffle_epi8(low, _mm256_load_si256(scatter)));
    _mm256_storeu_si256(out + 1, _mm256_shuffle_epi8(flags, _mm256_load_si256(scatter + 1)));
    _mm256_storeu_si256(out + 2, _mm256_shuffle_epi8(high, _mm256_load_si256(scatter + 2)));
}

// Bit j set when bits j, j+1 and j+2 of the bit string `word` then `next`
// (word holds the first 64 bits) are all set.
inline std::uint64_t Triples(std::uint64_t word, std::uint64_t next) {
    return word & ((word >> 1) | (next << 63)) & ((word >> 2) | (next << 62));
}

// Bits j of a 64-bit word with (offset + j) divisible by 3: the first bytes
// of pixels when the word starts `offset` bytes into a run of pixels.
constexpr std::uint64_t PixelStarts(int offset) {
    std::uint64_t m = 0;
    for (int j = 0; j < 64; ++j) {
        if ((offset + j) % 3 == 0) m |= std::uint64_t{1} << j;
    }
    return m;
}

SITBACK_AVX2 inline std::uint64_t FfBits(const std::uint8_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xFF)))));
}

// White pixels among 32 pixels (96 bytes).
SITBACK_AVX2 inline std::ptrdiff_t CountWhite32(const std::uint8_t* p) {
    const std::uint64_t first = FfBits(p) | (FfBits(p + 32) << 32);  // bytes 0..63
    const std::uint64_t last = FfBits(p + 64);                       // bytes 64..95
    return static_cast<std::ptrdiff_t>(_mm_popcnt_u64(Triples(first, last) & PixelStarts(0)) +
                                       _mm_popcnt_u64(Triples(last, 0) & PixelStarts(64)));
}

}  // namespace

SITBACK_AVX2 void MaskRunAvx2(std::uint8_t* p, std::ptrdiff_t pixels) {
    for (; pixels >= 32; pixels -= 32, p += 96) Mask32(p);
    if (pixels > 0) {
        // The last few pixels go through a zeroed block on the stack, so no
        // byte past the run is read or written.
        alignas(32) std::uint8_t block[96] = {};
        std::memcpy(block, p, static_cast<std::size_t>(3 * pixels));
        Mask32(block);
        std::memcpy(p, block, static_cast<std::size_t>(3 * pixels));
    }
}

SITBACK_AVX2 std::ptrdiff_t CountRunAvx2(const std::uint8_t* p, std::ptrdiff_t pixels) {
    std::ptrdiff_t count = 0;
    for (; pixels >= 32; pixels -= 32, p += 96) count += CountWhite32(p);
    if (pixels > 0) {
        // Zero bytes are never white, so the padding adds nothing.
        alignas(32) std::uint8_t block[96] = {};
        std::memcpy(block, p, static_cast<std::size_t>(3 * pixels));
        count += CountWhite32(block);
    }
    return count;
}

}  // namespace analysis::detail

#endif  // __x86_64__
