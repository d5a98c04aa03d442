#include <optional>
#include <string>
#include <vector>

#include <libdeflate.h>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "image/codecs/png/png_reader.h"
#include "image/codecs/png/png_unfilter.h"
#include "image/codecs/png/png_chunk_reader.h"

namespace pngbleed::fuzz {

namespace {

constexpr std::uint8_t kPngSignatureStart = 0x89;
constexpr std::uint8_t kKeepSampleDepth = 1;
constexpr std::uint8_t kRecomputeCrcs = 2;

// Gives every whole chunk after the signature its right CRC, so that
// mutations reach the chunks' contents instead of failing at the CRC.
void RecomputeCrcs(std::vector<std::uint8_t>& png) {
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = PngBigEndian32(png.data() + at);
        if (length > png.size() - at - 12) return;
        const std::uint32_t crc = libdeflate_crc32(0, png.data() + at + 4, 4 + std::size_t{length});
        std::uint8_t* stored = png.data() + at + 8 + length;
        for (int i = 0; i < 4; ++i) stored[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += 12 + std::size_t{length};
    }
}

LoadResult Decode(const std::vector<std::uint8_t>& png, bool keepSampleDepth, bool own) {
    LoadOptions options = FuzzLoadOptions(keepSampleDepth);
    options.ownPngDecode = own;
    LoadResult result;
    DecodePngPixels(StreamRef(MemoryStreamOf(png.data(), png.size())), options, result);
    return result;
}

void Compare(const std::vector<std::uint8_t>& png, bool keepSampleDepth) {
    const LoadResult libpng = Decode(png, keepSampleDepth, false);
    for (UnfilterPath path : {UnfilterPath::Scalar, UnfilterPath::Sse2, UnfilterPath::Avx2}) {
        if (!CpuHasUnfilterPath(path)) continue;
        ForceUnfilterPath(path);
        const LoadResult own = Decode(png, keepSampleDepth, true);
        ForceUnfilterPath(std::nullopt);
        const std::string difference = LoadResultDifference(libpng, own);
        if (!difference.empty()) Fail("png_own_decode", ("own decode differs from libpng's: " + difference).c_str());
    }
}

}  // namespace

// Input: a PNG file, or one byte of choices (kKeepSampleDepth,
// kRecomputeCrcs) and then a PNG file. A file alone runs both sample depths.
int FuzzPngOwnDecode(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool choices = data[0] != kPngSignatureStart;
    const std::size_t skip = choices ? 1 : 0;
    std::vector<std::uint8_t> png(data + skip, data + size);
    if (!choices) {
        Compare(png, false);
        Compare(png, true);
        return 0;
    }
    if ((data[0] & kRecomputeCrcs) != 0) RecomputeCrcs(png);
    Compare(png, (data[0] & kKeepSampleDepth) != 0);
    return 0;
}

}  // namespace pngbleed::fuzz
