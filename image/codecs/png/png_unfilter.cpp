/*
 * Rebuilds a filtered PNG row byte by byte, adding a predictor made from neighbours already
 * rebuilt. UnfilterRow passes through UnfilterRowWith to the scalar loop, so rows must come in
 * order from the top.
 */
#include "image/codecs/png/png_unfilter.h"

#include <cstdlib>

namespace pngbleed {

namespace {

// Set by tests only, before any decode starts.
std::optional<UnfilterPath> forcedPath;

// Distances are taken in int, as p may be negative or above 255. For 4, 7 and 5, p is 6, the
// distances are 2, 1 and 1, and the tie gives b.
std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Each byte is read before any byte at or after it is written, so out may
// lie at or before filtered in the same buffer.
bool UnfilterScalar(std::uint8_t filterType, const std::uint8_t* filtered, std::uint8_t* out,
                    const std::uint8_t* previous, std::size_t rowBytes, unsigned bpp) {
    // Rejected before the loop, so out stays untouched.
    if (filterType > 4) return false;
    for (std::size_t i = 0; i < rowBytes; ++i) {
        // Taken from out, since the filter refers to rebuilt bytes; the first pixel has no left
        // neighbour and uses 0.
        const int left = i >= bpp ? out[i - bpp] : 0;
        const int up = previous ? previous[i] : 0;
        const int upLeft = previous && i >= bpp ? previous[i - bpp] : 0;
        int predictor = 0;
        switch (filterType) {
        case 1: predictor = left; break;
        case 2: predictor = up; break;
        // The int sum keeps its carry: 200 and 101 give 150.
        case 3: predictor = (left + up) / 2; break;
        case 4: predictor = Paeth(left, up, upLeft); break;
        default: break;
        }
        // The cast wraps modulo 256: 250 plus 10 stores 4.
        out[i] = static_cast<std::uint8_t>(filtered[i] + predictor);
    }
    return true;
}

}  // namespace

bool CpuHasUnfilterPath(UnfilterPath path) { return path == UnfilterPath::Scalar; }

UnfilterPath ChosenUnfilterPath() { return forcedPath.value_or(UnfilterPath::Scalar); }

void ForceUnfilterPath(std::optional<UnfilterPath> path) { forcedPath = path; }

bool UnfilterRow(std::uint8_t filterType, const std::uint8_t* filtered, std::uint8_t* out,
                 const std::uint8_t* previous, std::size_t rowBytes, unsigned bytesPerPixel) {
    return UnfilterRowWith(ChosenUnfilterPath(), filterType, filtered, out, previous, rowBytes, bytesPerPixel);
}

bool UnfilterRowWith(UnfilterPath, std::uint8_t filterType, const std::uint8_t* filtered, std::uint8_t* out,
                     const std::uint8_t* previous, std::size_t rowBytes, unsigned bytesPerPixel) {
    return UnfilterScalar(filterType, filtered, out, previous, rowBytes, bytesPerPixel);
}

}  // namespace pngbleed
