#include "image/codecs/tga_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace pngbleed {

namespace {

constexpr std::uint8_t kTrueColour = 2;
constexpr std::uint8_t kTrueColourRunLength = 10;
constexpr std::uint8_t kAlphaBits = 0x0F;
constexpr std::uint8_t kRightToLeft = 0x10;
constexpr std::uint8_t kTopFirst = 0x20;

// All 18 bytes are read before any test, so a refusal always uses the same
// amount of input.
TTgaHeader ReadHeader(TStream& stream) {
    TTgaHeader header;
    std::uint8_t head[8] = {};
    stream.ReadBytes(head, 8);
    header.idlen = head[0];
    header.colourmaptype = head[1];
    header.imgtype = head[2];
    header.indexlo = head[3];
    header.indexhi = head[4];
    header.lenlo = head[5];
    header.lenhi = head[6];
    header.cosize = head[7];
    header.x0 = stream.ReadShort();
    header.y0 = stream.ReadShort();
    header.width = stream.ReadShort();
    header.height = stream.ReadShort();
    header.psize = stream.ReadByte();
    header.attbits = stream.ReadByte();
    return header;
}

// Colour-mapped images (type 1) are turned away with the others: no colour
// map is ever decoded, so they could only come out undefined.
bool IsAccepted(const TTgaHeader& header) {
    if (header.colourmaptype != 0) return false;
    if (header.imgtype != kTrueColour && header.imgtype != kTrueColourRunLength) return false;
    if (header.psize != 15 && header.psize != 16 && header.psize != 24 && header.psize != 32) return false;
    return header.width >= 1 && header.height >= 1;
}

// 5-bit channels go to the top of the byte without bit replication. Only
// 16-bit pixels carry transparency, in their top bit.
void Expand16(std::uint16_t value, bool topBitTransparent, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>((value << 3) & 0xF8);
    out[1] = static_cast<std::uint8_t>((value >> 2) & 0xF8);
    out[2] = static_cast<std::uint8_t>((value >> 7) & 0xF8);
    out[3] = topBitTransparent && (value & 0x8000) ? 0 : 255;
}

// Turns file pixels into a row of blue, green, red, alpha pixels. A run-length
// packet may cross the end of a row; what is left of it carries into the next.
class PixelReader {
public:
    PixelReader(TStream& stream, std::int32_t bits, std::int32_t width)
        : _stream(stream), _bits(bits), _bytes24(bits == 24 ? static_cast<std::size_t>(width) * 3 : 0) {}

    // Pixels x to x + count − 1 of row, uncompressed. Block reads go to the
    // pixels' own place in the buffers, so data that ends early leaves the
    // previous row's bytes there.
    void ReadRaw(std::uint8_t* row, std::int32_t x, std::int32_t count) {
        std::uint8_t* out = row + static_cast<std::size_t>(x) * 4;
        switch (_bits) {
        case 15:
        case 16:
            for (std::int32_t i = 0; i < count; ++i, out += 4) Expand16(_stream.ReadShort(), _bits == 16, out);
            break;
        case 24: {
            const std::uint8_t* in = _bytes24.data() + static_cast<std::size_t>(x) * 3;
            _stream.ReadBytes(_bytes24.data() + static_cast<std::size_t>(x) * 3, count * 3);
            for (std::int32_t i = 0; i < count; ++i, out += 4, in += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 255;
            }
            break;
        }
        default:
            _stream.ReadBytes(out, count * 4);
            break;
        }
    }

    void ReadRunLengthRow(std::uint8_t* row, std::int32_t width) {
        std::int32_t x = 0;
        while (x < width) {
            if (_left == 0) {
                const std::uint8_t packet = _stream.ReadByte();
                _run = (packet & 0x80) != 0;
                _left = (packet & 0x7F) + 1;
                if (_run) ReadRunPixel();
            }
            const std::int32_t take = std::min(_left, width - x);
            if (_run) {
                for (std::int32_t i = 0; i < take; ++i)
                    std::memcpy(row + static_cast<std::size_t>(x + i) * 4, _runPixel, 4);
            } else {
                ReadRaw(row, x, take);
            }
            x += take;
            _left -= take;
        }
    }

private:
    void ReadRunPixel() {
        switch (_bits) {
        case 15:
        case 16:
            Expand16(_stream.ReadShort(), _bits == 16, _runPixel);
            break;
        case 24:
            _stream.ReadBytes(_runBytes, 3);
            std::memcpy(_runPixel, _runBytes, 3);
            _runPixel[3] = 255;
            break;
        default:
            _stream.ReadBytes(_runBytes, 4);
            std::memcpy(_runPixel, _runBytes, 4);
            break;
        }
    }

    TStream& _stream;
    const std::int32_t _bits;
    std::vector<std::uint8_t> _bytes24;
    // The last run pixel's file bytes: kept when the data ends inside one.
    std::uint8_t _runBytes[4] = {};
    std::uint8_t _runPixel[4] = {};
    std::int32_t _left = 0;
    bool _run = false;
};

}  // namespace

PixmapRef TPixmapLoaderTGA::LoadPixmap(TStream& stream) { return PixmapWithDefaultOptions(stream); }

void TPixmapLoaderTGA::LoadPixels(TStream& stream, const LoadOptions& options, LoadResult& result) {
    const TTgaHeader header = ReadHeader(stream);
    if (!IsAccepted(header)) return;
    // Targa has no signature: a header this reader accepts is as near as it comes.
    result.Recognise();
    if (!options.Fits(header.width, header.height)) {
        result.RefuseTooLarge(header.width, header.height, options);
        return;
    }

    const std::int32_t width = header.width;
    const std::int32_t height = header.height;
    const std::int32_t bits = header.psize;
    const std::int32_t format = bits == 16 || bits == 32 ? FORMAT_RGBA8888 : FORMAT_RGB888;
    PixmapRef pixmap = CreateChecked(width, height, format, 4);
    if (!pixmap) {
        result.RefuseForWantOfMemory();
        return;
    }

    for (std::int32_t i = 0; i < header.idlen; ++i) stream.ReadByte();

    const bool rightToLeft = (header.attbits & kRightToLeft) != 0;
    const bool topFirst = (header.attbits & kTopFirst) != 0;
    const auto rowSize = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> row(rowSize, 0);
    std::vector<std::uint8_t> mirrored(rightToLeft ? rowSize : 0);
    PixelReader reader(stream, bits, width);
    bool anyAlpha = false;

    for (std::int32_t i = 0; i < height; ++i) {
        if (header.imgtype == kTrueColourRunLength)
            reader.ReadRunLengthRow(row.data(), width);
        else
            reader.ReadRaw(row.data(), 0, width);
        if (bits == 32) {
            for (std::size_t a = 3; a < rowSize && !anyAlpha; a += 4) anyAlpha = row[a] != 0;
        }
        // The row buffer itself stays in file order: data that ends early
        // leaves the previous row's bytes in place, not their mirror image.
        const std::uint8_t* source = row.data();
        if (rightToLeft) {
            for (std::int32_t x = 0; x < width; ++x)
                std::memcpy(mirrored.data() + static_cast<std::size_t>(x) * 4,
                            row.data() + static_cast<std::size_t>(width - 1 - x) * 4, 4);
            source = mirrored.data();
        }
        const std::int32_t y = topFirst ? i : height - 1 - i;
        ConvertPixelRun(source, FORMAT_BGRA8888, pixmap->PixelPtr(0, y), format, width);
    }

    // Writers that leave the attribute byte at 0 often leave the fourth byte
    // at 0 too; taken as alpha, it would make the whole picture invisible.
    if (bits == 32 && !anyAlpha && (header.attbits & kAlphaBits) == 0) {
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* p = pixmap->PixelPtr(0, y);
            for (std::int32_t x = 0; x < width; ++x) p[static_cast<std::size_t>(x) * 4 + 3] = 255;
        }
    }
    result.pixmap = std::move(pixmap);
}

}  // namespace pngbleed
