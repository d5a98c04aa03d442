#pragma once

// The row loops of each unfilter path, behind the dispatch of png_unfilter.cpp.

#include <cstddef>
#include <cstdint>

// The SSE2 and AVX2 files are built for x86-64 only (the build defines
// PNGBLEED_UNFILTER_X86 there and gives the AVX2 file its instruction set).
#if defined(PNGBLEED_UNFILTER_X86) && (defined(__x86_64__) || defined(_M_X64))
#define PNGBLEED_UNFILTER_SIMD 1
#else
#define PNGBLEED_UNFILTER_SIMD 0
#endif

namespace pngbleed::unfilter {

// Each loop reads filtered[i] before it writes out[i], and a vector loop
// loads every source byte of a step before it stores that step, so out may
// lie at or below filtered in the same buffer. previous is never null here:
// the dispatch turns a first row's filters into ones that do not look up.
struct RowKernels {
    void (*sub)(const std::uint8_t* filtered, std::uint8_t* out, std::size_t rowBytes, unsigned bpp);
    void (*up)(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes);
    void (*average)(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous,
                    std::size_t rowBytes, unsigned bpp);
    void (*paeth)(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous,
                  std::size_t rowBytes, unsigned bpp);
};

extern const RowKernels kScalarKernels;
#if PNGBLEED_UNFILTER_SIMD
extern const RowKernels kSse2Kernels;
extern const RowKernels kAvx2Kernels;
#endif

// The scalar loops from byte start on, out[0, start) already reconstructed:
// the vector loops finish a row's tail with them.
void SubFrom(const std::uint8_t* filtered, std::uint8_t* out, std::size_t rowBytes, unsigned bpp, std::size_t start);
void UpFrom(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes,
            std::size_t start);
void AverageFrom(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes,
                 unsigned bpp, std::size_t start);
void PaethFrom(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes,
               unsigned bpp, std::size_t start);

}  // namespace pngbleed::unfilter
