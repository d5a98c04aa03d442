#include "image/codecs/png/png_own_decode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "image/codecs/png/png_chunk_reader.h"
#include "image/codecs/png/png_image_data.h"
#include "image/codecs/png/png_row_expansion.h"

namespace pngbleed {

namespace {

// libpng's default limits (pnglibconf.h): sides above PNG_USER_WIDTH_MAX
// and PNG_USER_HEIGHT_MAX are refused, and a chunk other than IDAT longer
// than PNG_USER_CHUNK_MALLOC_MAX draws a warning.
constexpr std::uint32_t kLibpngLargestSide = 1000000;
constexpr std::uint32_t kLibpngLargestChunk = 8000000;
constexpr std::uint32_t kLargestChunkLength = 0x7FFFFFFFu;

// The most bytes of the file the own decode holds before it leaves the
// file to libpng, which streams: a generous multiple of the filtered image.
constexpr std::size_t kHeldBytesPerFilteredByte = 2;
constexpr std::size_t kHeldBytesBeyond = std::size_t{16} << 20;

std::uint16_t BigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

bool ValidDepthForType(int depth, int colourType) {
    switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

// An IHDR libpng reads without a word, of an image that is not interlaced.
bool ReadHeader(const std::uint8_t* data, std::uint32_t length, PngSourceImage& image) {
    if (length != 13) return false;
    image.width = PngBigEndian32(data);
    image.height = PngBigEndian32(data + 4);
    image.bitDepth = data[8];
    image.colourType = data[9];
    const bool plain = data[10] == 0 && data[11] == 0 && data[12] == 0;  // compression, filter, interlace
    if (!plain || !ValidDepthForType(image.bitDepth, image.colourType)) return false;
    if (image.width == 0 || image.height == 0 || image.width > kLibpngLargestSide ||
        image.height > kLibpngLargestSide)
        return false;
    CompleteSourceImage(image);
    return true;
}

// The longest IDAT chunk libpng takes without a warning (png_check_chunk_length).
std::size_t LibpngIdatLimit(const PngSourceImage& image) {
    std::size_t rowFactor =
        std::size_t{image.width} * image.channels * (image.bitDepth > 8 ? 2 : 1) + 1;
    std::size_t limit = kLargestChunkLength;
    if (image.height <= 0xFFFFFFFFu / rowFactor) limit = image.height * rowFactor;
    rowFactor = std::min<std::size_t>(rowFactor, 32566);
    limit += 6 + 5 * (limit / rowFactor + 1);
    limit = std::min<std::size_t>(limit, kLargestChunkLength);
    return std::max<std::size_t>(limit, kLibpngLargestChunk);
}

bool ReadPalette(const std::uint8_t* data, std::uint32_t length, PngSourceImage& image) {
    if (image.colourType != 3 || length == 0 || length % 3 != 0 || length > 3 * 256) return false;
    // libpng drops the entries a bit depth cannot index, silently.
    image.paletteSize = std::min(static_cast<int>(length / 3), 1 << image.bitDepth);
    for (int i = 0; i < image.paletteSize; ++i) {
        std::memcpy(&image.palette[4 * i], data + 3 * i, 3);
        image.palette[4 * i + 3] = 0xFF;
    }
    return true;
}

// A tRNS chunk libpng takes as it is: of the right length, within the
// palette, and a key whose samples fit the bit depth.
bool ReadTransparency(const std::uint8_t* data, std::uint32_t length, PngSourceImage& image) {
    const unsigned largestSample = (1u << image.bitDepth) - 1;
    switch (image.colourType) {
    case 0:
    case 2: {
        const std::uint32_t samples = image.colourType == 0 ? 1 : 3;
        if (length != 2 * samples) return false;
        for (std::uint32_t i = 0; i < samples; ++i) {
            image.key[i] = BigEndian16(data + 2 * i);
            if (image.key[i] > largestSample) return false;
        }
        image.hasKey = true;
        return true;
    }
    case 3:
        if (image.paletteSize == 0 || length == 0 || length > static_cast<std::uint32_t>(image.paletteSize))
            return false;
        image.transparentEntries = static_cast<int>(length);
        for (std::uint32_t i = 0; i < length; ++i) image.palette[4 * i + 3] = data[i];
        return true;
    default: return false;
    }
}

// Chunks the reader has libpng skip unread, as it does: harmless anywhere.
bool IsSkippedChunk(std::uint32_t type) {
    switch (type) {
    case PngChunkType("sPLT"):
    case PngChunkType("tEXt"):
    case PngChunkType("zTXt"):
    case PngChunkType("iTXt"):
    case PngChunkType("eXIf"):
    case PngChunkType("pCAL"):
    case PngChunkType("sCAL"): return true;
    default: return false;
    }
}

// The chunks of a file the own decode takes, as they came.
struct PngChunkWalk {
    PngSourceImage image;
    std::vector<PngChunk> idat;
    std::size_t idatBytes = 0;
};

enum class WalkStage { BeforeImageData, InImageData, AfterImageData };

// Reads every chunk up to IEND; false as soon as one is not as the own
// decode takes it.
bool WalkChunks(PngChunkReader& reader, PngChunkWalk& walk) {
    PngChunk chunk;
    if (reader.Next(chunk) != PngChunkReader::Step::Chunk || chunk.type != PngChunkType("IHDR") ||
        !ReadHeader(reader.Data(chunk), chunk.length, walk.image))
        return false;
    PngSourceImage& image = walk.image;
    const std::size_t filteredBytes = image.height * (1 + image.rowBytes);
    reader.SetByteCap(kHeldBytesPerFilteredByte * filteredBytes + kHeldBytesBeyond);
    const std::size_t idatLimit = LibpngIdatLimit(image);
    WalkStage stage = WalkStage::BeforeImageData;
    bool sawPalette = false, sawTransparency = false;
    for (;;) {
        if (reader.Next(chunk) != PngChunkReader::Step::Chunk) return false;
        const std::uint8_t* data = reader.Data(chunk);
        switch (chunk.type) {
        case PngChunkType("PLTE"):
            if (stage != WalkStage::BeforeImageData || sawPalette || sawTransparency ||
                !ReadPalette(data, chunk.length, image))
                return false;
            sawPalette = true;
            break;
        case PngChunkType("tRNS"):
            if (stage != WalkStage::BeforeImageData || sawTransparency || !ReadTransparency(data, chunk.length, image))
                return false;
            sawTransparency = true;
            break;
        case PngChunkType("IDAT"):
            if (stage == WalkStage::AfterImageData || (image.colourType == 3 && !sawPalette) ||
                chunk.length > idatLimit)
                return false;
            stage = WalkStage::InImageData;
            if (chunk.length > 0) walk.idat.push_back(chunk);
            walk.idatBytes += chunk.length;
            break;
        case PngChunkType("IEND"): return stage != WalkStage::BeforeImageData && chunk.length == 0;
        default:
            if (!IsSkippedChunk(chunk.type) || chunk.length > kLibpngLargestChunk) return false;
            if (stage == WalkStage::InImageData) stage = WalkStage::AfterImageData;
            break;
        }
    }
}

// Joins the data of the IDAT chunks in place, in the bytes the reader holds,
// so that it is inflated without a second copy of it; Restore puts back the
// chunk headers and CRCs it wrote over, so that libpng can be handed the
// file as it came.
class ImageDataJoin {
public:
    ImageDataJoin(std::uint8_t* bytes, const std::vector<PngChunk>& idat) : _bytes(bytes), _idat(idat) {
        if (_idat.empty()) return;
        // The bytes between one chunk's data and the next's: its CRC, the
        // next header, and any empty IDAT chunks between.
        for (std::size_t i = 1; i < _idat.size(); ++i) {
            const std::size_t from = _idat[i - 1].dataOffset + _idat[i - 1].length;
            _gaps.insert(_gaps.end(), _bytes + from, _bytes + _idat[i].dataOffset);
        }
        std::size_t to = _idat.front().dataOffset;
        for (const PngChunk& chunk : _idat) {
            std::memmove(_bytes + to, _bytes + chunk.dataOffset, chunk.length);
            to += chunk.length;
        }
    }

    const std::uint8_t* Data() const { return _idat.empty() ? nullptr : _bytes + _idat.front().dataOffset; }

    void Restore() {
        if (_idat.empty()) return;
        // Each chunk's data moves back to the right, the last first, so that
        // none lands on data not yet moved.
        std::size_t joinedEnd = _idat.front().dataOffset;
        for (const PngChunk& chunk : _idat) joinedEnd += chunk.length;
        for (std::size_t i = _idat.size(); i-- > 0;) {
            joinedEnd -= _idat[i].length;
            std::memmove(_bytes + _idat[i].dataOffset, _bytes + joinedEnd, _idat[i].length);
        }
        std::size_t gap = 0;
        for (std::size_t i = 1; i < _idat.size(); ++i) {
            const std::size_t from = _idat[i - 1].dataOffset + _idat[i - 1].length;
            const std::size_t size = _idat[i].dataOffset - from;
            std::memcpy(_bytes + from, _gaps.data() + gap, size);
            gap += size;
        }
    }

private:
    std::uint8_t* _bytes;
    const std::vector<PngChunk>& _idat;
    std::vector<std::uint8_t> _gaps;
};

}  // namespace

OwnPngDecode DecodeOwnPng(TStream& stream, const std::uint8_t (&start)[17], const LoadOptions& options,
                          LoadResult& result, PngFileBytes& bytesRead, OwnPngDecodeTimes* times) {
    // Enough for the header; WalkChunks sets the real cap once it knows the image.
    constexpr std::size_t kHeaderCap = 8 + 13 + 4;
    PngChunkReader reader(stream, PngFileBytes(start, start + sizeof start), kHeaderCap);
    const auto decline = [&] {
        bytesRead = reader.TakeBytes();
        return OwnPngDecode::Declined;
    };
    PngChunkWalk walk;
    // libpng stops at IEND; data after it makes a file that is not plain.
    if (!WalkChunks(reader, walk) || !stream.Eof()) return decline();

    const PngTargetLayout target = TargetLayoutFor(walk.image, options.keepSampleDepth);
    std::optional<ImageDataJoin> joined;
    try {
        joined.emplace(reader.MutableBytes(), walk.idat);
    } catch (const std::bad_alloc&) {
        return decline();  // the note of the bytes it would write over, before it writes any
    }
    DecodedPngImage decoded = DecodePngImageData(walk.image, target, joined->Data(), walk.idatBytes, times);
    if (!decoded.pixmap && !decoded.samples) {
        joined->Restore();
        return decline();
    }

    result.pixmap = std::move(decoded.pixmap);
    result.samples = std::move(decoded.samples);
    result.fromPng = true;
    result.sourceBitDepth = walk.image.bitDepth;
    return OwnPngDecode::Decoded;
}

}  // namespace pngbleed
