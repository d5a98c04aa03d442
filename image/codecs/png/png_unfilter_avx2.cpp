// The unfilter's AVX2 path, taken only where the CPU has AVX2: the build
// compiles this file alone with -mavx2. Up runs 32 bytes a step; the other
// filters carry one pixel to the next and gain from AVX2's forms of the SSE
// instructions (abs, blend, byte shuffle), not from its width. Only 128-bit
// values cross a call, and the 256-bit ones stay in registers: the Windows
// compiler cannot align a 256-bit value spilled to the stack (the build
// also makes its assembler write unaligned moves there).

#include "image/codecs/png/png_unfilter_kernels.h"

#if PNGBLEED_UNFILTER_SIMD

#if !defined(__AVX2__)
#error "png_unfilter_avx2.cpp needs -mavx2 (see image/codecs/CMakeLists.txt)"
#endif

#include "image/codecs/png/png_unfilter_x86_rows.h"

namespace pngbleed::unfilter {

namespace {

void UpRow(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes) {
    std::size_t i = 0;
    for (; i + 32 <= rowBytes; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(filtered + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(previous + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_add_epi8(x, b));
    }
    UpFrom(filtered, out, previous, rowBytes, UpVectors16(filtered, out, previous, rowBytes, i));
}

}  // namespace

const RowKernels kAvx2Kernels = {SubRow, UpRow, AverageRow, PaethRow};

}  // namespace pngbleed::unfilter

#endif
