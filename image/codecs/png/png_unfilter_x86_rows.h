#pragma once

// The unfilter's row loops on 128-bit vectors, written once and compiled
// twice: by png_unfilter_sse2.cpp with SSE2 alone, and by
// png_unfilter_avx2.cpp with AVX2, where the compiler adds the later SSE
// instructions used below. Everything here has internal linkage, so the two
// copies never merge at link time. Include only from those two files.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/codecs/png/png_unfilter_kernels.h"

namespace pngbleed::unfilter {
namespace {

// Sub, Average and Paeth depend on the pixel to the left, so each step of
// their loops reconstructs one pixel (Sub: one vector of pixels through a
// prefix sum), with the pixel carried over in a register. Average and Paeth
// work on 16-bit lanes, where the sums and differences fit; the sum of
// predictor and filtered byte is added bytewise, which wraps as PNG wants
// and keeps each lane's high byte zero.

// A pixel is read and written as exactly its bytes: after the row's last
// pixel the buffer may end. Pixels of 3 and 6 bytes are put together in a
// register: a wide load of bytes just stored through a stack copy would wait
// for those stores, on every pixel.
template <unsigned kBpp>
inline __m128i LoadPixelWide(const std::uint8_t* p) {
    __m128i bytes;
    if constexpr (kBpp == 8) {
        bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    } else if constexpr (kBpp == 6) {
        std::uint32_t low;
        std::uint16_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 2);
        bytes = _mm_cvtsi64_si128(static_cast<long long>(low | std::uint64_t{high} << 32));
    } else {
        static_assert(kBpp == 3 || kBpp == 4);
        std::uint32_t v;
        if constexpr (kBpp == 4) {
            std::memcpy(&v, p, 4);
        } else {
            std::uint16_t low;
            std::memcpy(&low, p, 2);
            v = low | std::uint32_t{p[2]} << 16;
        }
        bytes = _mm_cvtsi32_si128(static_cast<int>(v));
    }
    return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

template <unsigned kBpp>
inline void StorePixelWide(std::uint8_t* p, __m128i wide) {
    const __m128i bytes = _mm_packus_epi16(wide, wide);
    if constexpr (kBpp == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
    } else if constexpr (kBpp == 6) {
        const auto v = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
        const auto low = static_cast<std::uint32_t>(v);
        const auto high = static_cast<std::uint16_t>(v >> 32);
        std::memcpy(p, &low, 4);
        std::memcpy(p + 4, &high, 2);
    } else {
        const auto v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
        if constexpr (kBpp == 4) {
            std::memcpy(p, &v, 4);
        } else {
            const auto low = static_cast<std::uint16_t>(v);
            std::memcpy(p, &low, 2);
            p[2] = static_cast<std::uint8_t>(v >> 16);
        }
    }
}

inline __m128i Abs16(__m128i v) {
#if defined(__SSSE3__)
    return _mm_abs_epi16(v);
#else
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
#endif
}

// Lanes of ifSet where mask is all ones, of ifClear where it is zero.
inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
#if defined(__SSE4_1__)
    return _mm_blendv_epi8(ifClear, ifSet, mask);
#else
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
#endif
}

// Up: no dependency inside the row; 16 bytes a step. Returns where it stopped.
inline std::size_t UpVectors16(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous,
                               std::size_t rowBytes, std::size_t i) {
    for (; i + 16 <= rowBytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filtered + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, b));
    }
    return i;
}

// The running sums of the kBpp-byte pixels in a step's first kStep bytes,
// each pixel plus all those before it in the step.
template <unsigned kBpp, unsigned kStep>
inline __m128i PixelPrefixSum(__m128i x) {
    x = _mm_add_epi8(x, _mm_slli_si128(x, kBpp));
    if constexpr (kBpp * 2 < kStep) x = _mm_add_epi8(x, _mm_slli_si128(x, kBpp * 2));
    if constexpr (kBpp * 4 < kStep) x = _mm_add_epi8(x, _mm_slli_si128(x, kBpp * 4));
    if constexpr (kBpp * 8 < kStep) x = _mm_add_epi8(x, _mm_slli_si128(x, kBpp * 8));
    return x;
}

// Sub for pixels that divide 16 bytes: 16 bytes a step. The last pixel of a
// step, copied into every pixel, is added to the next step's sums.
template <unsigned kBpp>
void SubVectors16(const std::uint8_t* filtered, std::uint8_t* out, std::size_t rowBytes) {
    __m128i carry = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= rowBytes; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filtered + i));
        const __m128i sums = _mm_add_epi8(PixelPrefixSum<kBpp, 16>(x), carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), sums);
        if constexpr (kBpp == 8) {
            carry = _mm_unpackhi_epi64(sums, sums);
        } else if constexpr (kBpp == 4) {
            carry = _mm_shuffle_epi32(sums, 0xFF);
        } else if constexpr (kBpp == 2) {
            carry = _mm_shuffle_epi32(_mm_shufflehi_epi16(sums, 0xFF), 0xFF);
        } else {
#if defined(__SSSE3__)
            carry = _mm_shuffle_epi8(sums, _mm_set1_epi8(15));
#else
            const __m128i pairs = _mm_unpackhi_epi8(sums, sums);
            carry = _mm_shuffle_epi32(_mm_unpackhi_epi16(pairs, pairs), 0xFF);
#endif
        }
    }
    SubFrom(filtered, out, rowBytes, kBpp, i);
}

// Sub for 3- and 6-byte pixels: 12 bytes a step, read as 16 (the step runs
// only where 16 bytes remain) and stored as 12.
template <unsigned kBpp>
void SubVectors12(const std::uint8_t* filtered, std::uint8_t* out, std::size_t rowBytes) {
    static_assert(kBpp == 3 || kBpp == 6);
    __m128i carry = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= rowBytes; i += 12) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filtered + i));
        const __m128i sums = _mm_add_epi8(PixelPrefixSum<kBpp, 12>(x), carry);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), sums);
        const std::int32_t last4 = _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
        std::memcpy(out + i + 8, &last4, 4);
#if defined(__SSSE3__)
        const __m128i spread = kBpp == 3 ? _mm_setr_epi8(9, 10, 11, 9, 10, 11, 9, 10, 11, 9, 10, 11, 9, 10, 11, 9)
                                         : _mm_setr_epi8(6, 7, 8, 9, 10, 11, 6, 7, 8, 9, 10, 11, 6, 7, 8, 9);
        carry = _mm_shuffle_epi8(sums, spread);
#else
        // The step's last pixel alone at the start, then copied along.
        carry = _mm_srli_si128(_mm_slli_si128(sums, 4), 16 - kBpp);
        carry = _mm_or_si128(carry, _mm_slli_si128(carry, kBpp));
        if constexpr (kBpp == 3) carry = _mm_or_si128(carry, _mm_slli_si128(carry, 6));
#endif
    }
    SubFrom(filtered, out, rowBytes, kBpp, i);
}

template <unsigned kBpp>
void AveragePixels(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous,
                   std::size_t rowBytes) {
    __m128i a = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + kBpp <= rowBytes; i += kBpp) {
        const __m128i x = LoadPixelWide<kBpp>(filtered + i);
        const __m128i b = LoadPixelWide<kBpp>(previous + i);
        a = _mm_add_epi8(_mm_srli_epi16(_mm_add_epi16(a, b), 1), x);
        StorePixelWide<kBpp>(out + i, a);
    }
    AverageFrom(filtered, out, previous, rowBytes, kBpp, i);
}

// Paeth with the distances of the PNG standard: pa = |b - c|, pb = |a - c|,
// pc = |a + b - 2c|; a wins ties, then b. On the first pixel a and c are
// zero and the predictor comes out as b, as it must.
template <unsigned kBpp>
void PaethPixels(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous,
                 std::size_t rowBytes) {
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + kBpp <= rowBytes; i += kBpp) {
        const __m128i x = LoadPixelWide<kBpp>(filtered + i);
        const __m128i b = LoadPixelWide<kBpp>(previous + i);
        const __m128i bMinusC = _mm_sub_epi16(b, c);
        const __m128i pa = Abs16(bMinusC);
        const __m128i aMinusC = _mm_sub_epi16(a, c);
        const __m128i pb = Abs16(aMinusC);
        const __m128i pc = Abs16(_mm_add_epi16(aMinusC, bMinusC));
        const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
        const __m128i bOrC = Select(_mm_cmpgt_epi16(pb, pc), c, b);
        a = _mm_add_epi8(Select(notA, bOrC, a), x);
        StorePixelWide<kBpp>(out + i, a);
        c = b;
    }
    PaethFrom(filtered, out, previous, rowBytes, kBpp, i);
}

void SubRow(const std::uint8_t* filtered, std::uint8_t* out, std::size_t rowBytes, unsigned bpp) {
    switch (bpp) {
        case 1: return SubVectors16<1>(filtered, out, rowBytes);
        case 2: return SubVectors16<2>(filtered, out, rowBytes);
        case 3: return SubVectors12<3>(filtered, out, rowBytes);
        case 4: return SubVectors16<4>(filtered, out, rowBytes);
        case 6: return SubVectors12<6>(filtered, out, rowBytes);
        case 8: return SubVectors16<8>(filtered, out, rowBytes);
        default: return SubFrom(filtered, out, rowBytes, bpp, 0);
    }
}

// One- and two-byte pixels stay scalar: a step of one or two bytes gains
// nothing from a vector.
void AverageRow(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes,
                unsigned bpp) {
    switch (bpp) {
        case 3: return AveragePixels<3>(filtered, out, previous, rowBytes);
        case 4: return AveragePixels<4>(filtered, out, previous, rowBytes);
        case 6: return AveragePixels<6>(filtered, out, previous, rowBytes);
        case 8: return AveragePixels<8>(filtered, out, previous, rowBytes);
        default: return AverageFrom(filtered, out, previous, rowBytes, bpp, 0);
    }
}

void PaethRow(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes,
              unsigned bpp) {
    switch (bpp) {
        case 3: return PaethPixels<3>(filtered, out, previous, rowBytes);
        case 4: return PaethPixels<4>(filtered, out, previous, rowBytes);
        case 6: return PaethPixels<6>(filtered, out, previous, rowBytes);
        case 8: return PaethPixels<8>(filtered, out, previous, rowBytes);
        default: return PaethFrom(filtered, out, previous, rowBytes, bpp, 0);
    }
}

}  // namespace
}  // namespace pngbleed::unfilter
