#include "image/codecs/bmp_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace pngbleed {

namespace {

constexpr std::int64_t kFileHeaderSize = 14;
// OS/2 1.x header: 16-bit sides and 3-byte palette entries.
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
// The largest header with fields we read (version 5); anything beyond is skipped.
constexpr std::int64_t kLargestHeader = 124;
// Header size as far as the bit-field masks, and as far as the alpha mask.
constexpr std::int64_t kHeaderWithMasks = 52;
constexpr std::int64_t kHeaderWithAlphaMask = 56;

constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;
constexpr std::int64_t kInfoFieldsEnd = 40;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

// Moves forward over count bytes, or to the end of the data.
void Skip(TStream& stream, std::int64_t count) {
    constexpr std::int64_t kStep = std::int64_t{1} << 30;
    for (; count > 0; count -= kStep) stream.SkipBytes(static_cast<std::int32_t>(std::min(count, kStep)));
}

struct BmpHeader {
    bool core = false;
    std::uint32_t dataOffset = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = kUncompressed;
    std::int32_t coloursUsed = 0;
    std::uint32_t masks[4] = {};  // red, green, blue, alpha
    // Offset of the first byte after the headers (and the masks, when they
    // follow the header).
    std::int64_t end = 0;
};

// Fields missing from a short header or a short file read as 0.
BmpHeader ReadHeader(TStream& stream) {
    BmpHeader header;
    std::uint8_t fileHeader[16] = {};  // from offset 2 up to the header size field
    stream.ReadBytes(fileHeader, 16);
    header.dataOffset = U32(fileHeader + 8);
    const std::uint32_t headerSize = U32(fileHeader + 12);

    if (headerSize == kCoreHeaderSize) {
        std::uint8_t core[8] = {};
        stream.ReadBytes(core, 8);
        header.core = true;
        header.width = U16(core);
        header.height = U16(core + 2);
        header.bits = U16(core + 6);
        header.end = kFileHeaderSize + kCoreHeaderSize;
        return header;
    }

    // Shorter headers are OS/2 2.x ones, whose fields past the end are 0;
    // a size below 16 cannot be one, and is taken as the usual 40.
    const std::int64_t size = headerSize >= 16 ? headerSize : kInfoHeaderSize;
    std::uint8_t info[kLargestHeader] = {};
    const std::int64_t held = std::min(size, kLargestHeader);
    stream.ReadBytes(info + 4, static_cast<std::int32_t>(held - 4));
    Skip(stream, size - held);
    header.end = kFileHeaderSize + size;

    header.width = I32(info + 4);
    header.height = I32(info + 8);
    header.bits = U16(info + 14);
    header.compression = U32(info + 16);
    header.coloursUsed = I32(info + 32);
    const bool alphaMask = header.compression == kAlphaBitFields;
    if ((header.compression == kBitFields || alphaMask) && header.bits == 32) {
        // Masks a shorter header does not hold follow it: three colour masks,
        // and with alpha bit fields the alpha mask too.
        const std::int64_t needed = alphaMask ? kHeaderWithAlphaMask : kHeaderWithMasks;
        const std::int64_t from = std::max(size, kInfoFieldsEnd);
        if (from < needed) {
            stream.ReadBytes(info + from, static_cast<std::int32_t>(needed - from));
            header.end += needed - from;
        }
        for (int i = 0; i < 3; ++i) header.masks[i] = U32(info + 40 + 4 * i);
        if (alphaMask || size >= kHeaderWithAlphaMask) header.masks[3] = U32(info + 52);
    }
    return header;
}

// Where blue, green, red and alpha lie within a 4-byte pixel.
struct ByteOrder {
    int at[4];
    bool operator==(const ByteOrder&) const = default;
};
constexpr ByteOrder kFileOrder = {{0, 1, 2, 3}};

// The byte of a pixel a mask selects, or -1 when it is not one whole byte.
int MaskedByte(std::uint32_t mask) {
    for (int byte = 0; byte < 4; ++byte)
        if (mask == 0xFFu << 8 * byte) return byte;
    return -1;
}

// The layout of 32-bit pixels. Bit fields are read when every mask is one
// whole byte, each a different one; other masks would need their values
// scaled. Without an alpha mask, the byte no colour mask selects is read as
// alpha, as the fourth byte of an uncompressed file is.
bool PixelOrder(const BmpHeader& header, ByteOrder* order) {
    if (header.compression == kUncompressed) {
        *order = kFileOrder;
        return true;
    }
    const std::uint32_t* m = header.masks;
    const int blue = MaskedByte(m[2]), green = MaskedByte(m[1]), red = MaskedByte(m[0]);
    const int alpha = m[3] == 0 ? 6 - blue - green - red : MaskedByte(m[3]);
    *order = {{blue, green, red, alpha}};
    int seen = 0;
    for (int byte : order->at) {
        if (byte < 0 || byte > 3 || (seen & 1 << byte)) return false;
        seen |= 1 << byte;
    }
    return true;
}

bool IsSupported(const BmpHeader& header) {
    switch (header.bits) {
    case 1: case 4: case 8: case 24: case 32: break;
    default: return false;
    }
    if (header.compression == kUncompressed) return true;
    ByteOrder order;
    const bool bitFields = header.compression == kBitFields || header.compression == kAlphaBitFields;
    return bitFields && header.bits == 32 && PixelOrder(header, &order);
}

// What a refused header asks for, as a reader of the file would name it.
std::string DescribeVariant(const BmpHeader& header) {
    const std::string bits = "BMP with " + std::to_string(header.bits) + " bits per pixel";
    switch (header.compression) {
    case kUncompressed: return bits;
    case kBitFields:
    case kAlphaBitFields: return bits + " and bit fields that are not whole bytes";
    default: return bits + " and compression " + std::to_string(header.compression);
    }
}

// Palette entries as blue, green, red; those the file does not hold stay black.
using Palette = std::uint8_t[256][3];

// Reads the palette that follows the headers and gives the offset after it.
std::int64_t ReadPalette(TStream& stream, const BmpHeader& header, Palette& palette) {
    if (header.bits > 8) return header.end;
    const std::int64_t tableSize = std::int64_t{1} << header.bits;
    std::int64_t entrySize = 4;
    std::int64_t stored = 0;
    if (header.core) {
        entrySize = 3;
        stored = tableSize;
        // Short OS/2 palettes are known only from where the pixels start.
        if (header.dataOffset > header.end && header.dataOffset < header.end + 3 * tableSize)
            stored = (header.dataOffset - header.end) / 3;
    } else if (header.bits == 1) {
        stored = 2;
    } else {
        stored = header.coloursUsed == 0 ? tableSize : std::max(header.coloursUsed, 0);
    }
    const std::int64_t held = std::min(stored, tableSize);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(held * entrySize), 0);
    stream.ReadBytes(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    for (std::int64_t i = 0; i < held; ++i) std::memcpy(palette[i], bytes.data() + i * entrySize, 3);
    Skip(stream, (stored - held) * entrySize);
    return header.end + stored * entrySize;
}

}  // namespace

PixmapRef TPixmapLoaderBMP::LoadPixmap(TStream& stream) { return PixmapWithDefaultOptions(stream); }

void TPixmapLoaderBMP::LoadPixels(TStream& stream, const LoadOptions& options, LoadResult& result) {
    std::uint8_t signature[2] = {};
    stream.ReadBytes(signature, 2);
    if (signature[0] != 'B' || signature[1] != 'M') return;
    result.Recognise();

    const BmpHeader header = ReadHeader(stream);
    if (!IsSupported(header)) {
        result.Refuse(LoadProblem::Unsupported, DescribeVariant(header));
        return;
    }
    if (header.width < 0 || header.height == std::numeric_limits<std::int32_t>::min()) {
        result.Refuse(LoadProblem::Damaged, "BMP with a negative width");
        return;
    }
    // A negative height marks rows stored top row first.
    const bool topDown = header.height < 0;
    const std::int32_t width = header.width;
    const std::int32_t height = topDown ? -header.height : header.height;
    if (!options.Fits(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        result.RefuseTooLarge(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), options);
        return;
    }
    const std::int32_t bits = header.bits;
    const std::int32_t format = bits == 32 ? FORMAT_BGRA8888 : FORMAT_BGR888;
    PixmapRef pixmap = CreateChecked(width, height, format, 4);
    if (!pixmap) {
        result.RefuseForWantOfMemory();
        return;
    }

    Palette palette = {};
    const std::int64_t paletteEnd = ReadPalette(stream, header, palette);
    if (width == 0 || height == 0) {
        result.pixmap = std::move(pixmap);
        return;
    }
    // Never back: an offset inside the headers or palette is not followed.
    if (header.dataOffset > paletteEnd) Skip(stream, header.dataOffset - paletteEnd);

    // Rows are padded to 4 bytes. The buffer is reused, so data that ends
    // early leaves the previous row's bytes in it.
    const std::int64_t stride = (static_cast<std::int64_t>(width) * bits + 31) / 32 * 4;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride), 0);
    ByteOrder order = kFileOrder;
    if (bits == 32) PixelOrder(header, &order);
    bool anyAlpha = false;
    for (std::int32_t i = 0; i < height; ++i) {
        stream.ReadBytes(row.data(), static_cast<std::int32_t>(stride));
        std::uint8_t* out = pixmap->PixelPtr(0, topDown ? i : height - 1 - i);
        switch (bits) {
        case 1:
            for (std::int32_t x = 0; x < width; ++x, out += 3)
                std::memcpy(out, palette[row[x >> 3] >> (7 - (x & 7)) & 1], 3);
            break;
        case 4:
            for (std::int32_t x = 0; x < width; ++x, out += 3)
                std::memcpy(out, palette[x & 1 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4], 3);
            break;
        case 8:
            for (std::int32_t x = 0; x < width; ++x, out += 3) std::memcpy(out, palette[row[x]], 3);
            break;
        case 24:
            CopyPixelRun(row.data(), out, FORMAT_BGR888, width);
            break;
        default:
            if (order == kFileOrder) {
                CopyPixelRun(row.data(), out, FORMAT_BGRA8888, width);
            } else {
                const std::uint8_t* in = row.data();
                for (std::int32_t x = 0; x < width; ++x, in += 4, out += 4)
                    for (int c = 0; c < 4; ++c) out[c] = in[order.at[c]];
            }
            for (std::int64_t a = order.at[3]; a < stride && !anyAlpha; a += 4) anyAlpha = row[a] != 0;
            break;
        }
    }

    // The fourth byte is reserved in most 32-bit files and left at 0; read as
    // alpha, that would make the whole picture invisible.
    if (bits == 32 && !anyAlpha) {
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* p = pixmap->PixelPtr(0, y);
            for (std::int32_t x = 0; x < width; ++x) p[static_cast<std::size_t>(x) * 4 + 3] = 255;
        }
    }
    result.pixmap = std::move(pixmap);
}

}  // namespace pngbleed
