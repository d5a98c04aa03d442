// The unfilter's SSE2 path, which every x86-64 CPU has.

#include "image/codecs/png/png_unfilter_kernels.h"

#if PNGBLEED_UNFILTER_SIMD

#include "image/codecs/png/png_unfilter_x86_rows.h"

namespace pngbleed::unfilter {

namespace {

void UpRow(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes) {
    UpFrom(filtered, out, previous, rowBytes, UpVectors16(filtered, out, previous, rowBytes, 0));
}

}  // namespace

const RowKernels kSse2Kernels = {SubRow, UpRow, AverageRow, PaethRow};

}  // namespace pngbleed::unfilter

#endif
