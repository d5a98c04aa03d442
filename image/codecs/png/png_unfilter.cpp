#include "image/codecs/png/png_unfilter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "image/codecs/png/png_unfilter_kernels.h"

namespace pngbleed {

namespace unfilter {

// The scalar loops: the formulas of the PNG standard, one byte at a time.
// Bytes of the first pixel have nothing to their left (zero).

void SubFrom(const std::uint8_t* filtered, std::uint8_t* out, std::size_t rowBytes, unsigned bpp, std::size_t start) {
    std::size_t i = start;
    for (; i < bpp && i < rowBytes; ++i) out[i] = filtered[i];
    for (; i < rowBytes; ++i) out[i] = static_cast<std::uint8_t>(filtered[i] + out[i - bpp]);
}

void UpFrom(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes,
            std::size_t start) {
    for (std::size_t i = start; i < rowBytes; ++i) out[i] = static_cast<std::uint8_t>(filtered[i] + previous[i]);
}

void AverageFrom(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes,
                 unsigned bpp, std::size_t start) {
    std::size_t i = start;
    for (; i < bpp && i < rowBytes; ++i) out[i] = static_cast<std::uint8_t>(filtered[i] + (previous[i] >> 1));
    for (; i < rowBytes; ++i)
        out[i] = static_cast<std::uint8_t>(filtered[i] + ((out[i - bpp] + previous[i]) >> 1));
}

void PaethFrom(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes,
               unsigned bpp, std::size_t start) {
    std::size_t i = start;
    // With a and c zero the predictor is b.
    for (; i < bpp && i < rowBytes; ++i) out[i] = static_cast<std::uint8_t>(filtered[i] + previous[i]);
    for (; i < rowBytes; ++i) {
        const int a = out[i - bpp], b = previous[i], c = previous[i - bpp];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        out[i] = static_cast<std::uint8_t>(filtered[i] + predictor);
    }
}

namespace {

void Sub(const std::uint8_t* filtered, std::uint8_t* out, std::size_t rowBytes, unsigned bpp) {
    SubFrom(filtered, out, rowBytes, bpp, 0);
}
void Up(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes) {
    UpFrom(filtered, out, previous, rowBytes, 0);
}
void Average(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes,
             unsigned bpp) {
    AverageFrom(filtered, out, previous, rowBytes, bpp, 0);
}
void Paeth(const std::uint8_t* filtered, std::uint8_t* out, const std::uint8_t* previous, std::size_t rowBytes,
           unsigned bpp) {
    PaethFrom(filtered, out, previous, rowBytes, bpp, 0);
}

// Average on the first row, whose row above is zero: half the left byte.
// One row an image, so it has no vector loop.
void AverageOfFirstRow(const std::uint8_t* filtered, std::uint8_t* out, std::size_t rowBytes, unsigned bpp) {
    std::size_t i = 0;
    for (; i < bpp && i < rowBytes; ++i) out[i] = filtered[i];
    for (; i < rowBytes; ++i) out[i] = static_cast<std::uint8_t>(filtered[i] + (out[i - bpp] >> 1));
}

}  // namespace

const RowKernels kScalarKernels = {Sub, Up, Average, Paeth};

}  // namespace unfilter

namespace {

bool CpuHasAvx2() {
#if PNGBLEED_UNFILTER_SIMD
    // The compiler's check covers the operating system's saving of the
    // AVX registers too. Its data is filled by a constructor, which may not
    // have run yet if a decode starts from another static constructor.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
#else
    return false;
#endif
}

UnfilterPath CpuChoice() {
    static const UnfilterPath choice = CpuHasAvx2()                                ? UnfilterPath::Avx2
                                       : CpuHasUnfilterPath(UnfilterPath::Sse2) ? UnfilterPath::Sse2
                                                                                 : UnfilterPath::Scalar;
    return choice;
}

// The path a test forced, or -1: read on every row by every decoding thread.
std::atomic<int> forcedPath{-1};

const unfilter::RowKernels& KernelsOf(UnfilterPath path) {
#if PNGBLEED_UNFILTER_SIMD
    if (path == UnfilterPath::Avx2 && CpuHasAvx2()) return unfilter::kAvx2Kernels;
    if (path == UnfilterPath::Sse2) return unfilter::kSse2Kernels;
#else
    (void)path;
#endif
    return unfilter::kScalarKernels;
}

}  // namespace

bool CpuHasUnfilterPath(UnfilterPath path) {
    switch (path) {
        case UnfilterPath::Scalar: return true;
        case UnfilterPath::Sse2: return PNGBLEED_UNFILTER_SIMD != 0;
        case UnfilterPath::Avx2: return CpuHasAvx2();
    }
    return false;
}

UnfilterPath ChosenUnfilterPath() {
    const int forced = forcedPath.load(std::memory_order_relaxed);
    if (forced >= 0 && CpuHasUnfilterPath(static_cast<UnfilterPath>(forced))) return static_cast<UnfilterPath>(forced);
    return CpuChoice();
}

void ForceUnfilterPath(std::optional<UnfilterPath> path) {
    forcedPath.store(path ? static_cast<int>(*path) : -1, std::memory_order_relaxed);
}

bool UnfilterRow(std::uint8_t filterType, const std::uint8_t* filtered, std::uint8_t* out,
                 const std::uint8_t* previous, std::size_t rowBytes, unsigned bytesPerPixel) {
    return UnfilterRowWith(ChosenUnfilterPath(), filterType, filtered, out, previous, rowBytes, bytesPerPixel);
}

bool UnfilterRowWith(UnfilterPath path, std::uint8_t filterType, const std::uint8_t* filtered, std::uint8_t* out,
                     const std::uint8_t* previous, std::size_t rowBytes, unsigned bytesPerPixel) {
    const unfilter::RowKernels& kernels = KernelsOf(path);
    switch (filterType) {
        case 0:
            // memmove: out may lie a little below filtered.
            if (out != filtered && rowBytes != 0) std::memmove(out, filtered, rowBytes);
            return true;
        case 1: kernels.sub(filtered, out, rowBytes, bytesPerPixel); return true;
        case 2:
            if (previous == nullptr) return UnfilterRowWith(path, 0, filtered, out, nullptr, rowBytes, bytesPerPixel);
            kernels.up(filtered, out, previous, rowBytes);
            return true;
        case 3:
            if (previous == nullptr)
                unfilter::AverageOfFirstRow(filtered, out, rowBytes, bytesPerPixel);
            else
                kernels.average(filtered, out, previous, rowBytes, bytesPerPixel);
            return true;
        case 4:
            // Above the first row b and c are zero, and the predictor is a: Sub.
            if (previous == nullptr)
                kernels.sub(filtered, out, rowBytes, bytesPerPixel);
            else
                kernels.paeth(filtered, out, previous, rowBytes, bytesPerPixel);
            return true;
        default: return false;
    }
}

}  // namespace pngbleed
