/*
 * Turns unfiltered PNG rows into the rows of a pixmap or sample raster. CompleteSourceImage has to
 * run first, as the other steps use the channel count it derives; TargetLayoutFor then picks the
 * output form. Where RowsNeedNoExpansion holds, the rows already have the target's layout, and
 * 16-bit ones only need BigEndianSamplesToNative. Otherwise ExpandRow unpacks, rescales and adds
 * alpha, and its 16-bit output is already in the machine's order.
 */
#include "image/codecs/png/png_row_expansion.h"

#include <bit>
#include <cstring>

#include "image/pixel_format.h"

namespace pngbleed {

namespace {

// The sample at index (counted in samples) of a row of the given depth.
unsigned SampleAt(const std::uint8_t* row, std::size_t index, int depth) {
    switch (depth) {
    case 16: return unsigned{row[2 * index]} << 8 | row[2 * index + 1];
    case 8: return row[index];
    default: {
        // Below 8 bits the leftmost sample sits in the high bits. At depth 2, index 5 starts at
        // bit 10, so it is read from byte 1 with a shift of 8 - 2 - 2 = 4 and a mask of 3.
        const std::size_t bit = index * static_cast<std::size_t>(depth);
        const unsigned shift = 8 - static_cast<unsigned>(depth) - static_cast<unsigned>(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << depth) - 1);
    }
    }
}

// A sample of fromDepth at toDepth, as libpng's transforms give it: grey
// below 8 bits scaled up to 8, 16-bit samples cut to their high byte.
unsigned Rescaled(unsigned value, int fromDepth, int toDepth) {
    if (fromDepth == toDepth) return value;
    if (fromDepth == 16) return value >> 8;
    // The factors repeat the bit pattern across the byte, so the highest value becomes 255: 2 at
    // depth 2 gives 0xAA.
    switch (fromDepth) {
    case 1: return value * 0xFF;
    case 2: return value * 0x55;
    case 4: return value * 0x11;
    default: return value;
    }
}

// Stores one sample in the machine's byte order and returns the position after it. The copy
// through memcpy makes no demand on the alignment of out.
std::uint8_t* Put(std::uint8_t* out, unsigned value, int depth) {
    if (depth == 16) {
        const auto sample = static_cast<std::uint16_t>(value);
        std::memcpy(out, &sample, 2);
        return out + 2;
    }
    *out = static_cast<std::uint8_t>(value);
    return out + 1;
}

}  // namespace

void CompleteSourceImage(PngSourceImage& image) {
    switch (image.colourType) {
    case 2: image.channels = 3; break;
    case 4: image.channels = 2; break;
    case 6: image.channels = 4; break;
    default: image.channels = 1; break;
    }
    const std::size_t bitsPerPixel = std::size_t{image.channels} * static_cast<std::size_t>(image.bitDepth);
    // Rows end on a whole byte, so the bit count is rounded up: 5 pixels of 2 bits are 10 bits and
    // take 2 bytes.
    image.rowBytes = (std::size_t{image.width} * bitsPerPixel + 7) / 8;
    // Pixels smaller than a byte are filtered against the byte before; 16-bit RGB has 48 bits and
    // looks 6 bytes back.
    image.filterStep = static_cast<unsigned>(bitsPerPixel >= 8 ? bitsPerPixel / 8 : 1);
}

PngTargetLayout TargetLayoutFor(const PngSourceImage& image, bool keepSampleDepth) {
    PngTargetLayout target;
    // PNG allows a key only for grey and RGB, so the extra alpha channel never makes more than
    // four.
    const bool keyAlpha = image.hasKey;
    if (keepSampleDepth && image.colourType != 3 && (image.bitDepth == 16 || image.Grey())) {
        target.raster = true;
        target.channels = static_cast<int>(image.channels) + (keyAlpha ? 1 : 0);
        // Grey with alpha has no depth below 8.
        target.bitDepth = image.bitDepth < 8 && keyAlpha ? 8 : image.bitDepth;
        return target;
    }
    switch (image.colourType) {
    case 0: target.pixmapFormat = keyAlpha ? FORMAT_RGBA8888 : FORMAT_I8; break;
    case 2: target.pixmapFormat = keyAlpha ? FORMAT_RGBA8888 : FORMAT_RGB888; break;
    case 3: target.pixmapFormat = image.transparentEntries > 0 ? FORMAT_RGBA8888 : FORMAT_RGB888; break;
    default: target.pixmapFormat = FORMAT_RGBA8888; break;
    }
    // Pixmap samples are 8 bits, so the bytes of a pixel equal its channels.
    target.channels = FormatByteSize[target.pixmapFormat];
    return target;
}

bool RowsNeedNoExpansion(const PngSourceImage& image, const PngTargetLayout& target) {
    if (image.colourType == 3 || image.hasKey) return false;
    // A raster holds grey below 8 bits as one sample a byte, so packed rows of that kind must be
    // expanded.
    if (target.raster) return image.bitDepth >= 8;
    return image.bitDepth == 8 && static_cast<unsigned>(target.channels) == image.channels;
}

void ExpandRow(const PngSourceImage& image, const PngTargetLayout& target, const std::uint8_t* row,
               std::uint8_t* out) {
    const int depth = image.bitDepth;
    const int outDepth = target.bitDepth;
    if (image.colourType == 3) {
        // Entries are stored as RGBA, and copying 3 bytes leaves the alpha out. The table has room
        // for 256 entries, so even an index beyond paletteSize reads inside it.
        const std::size_t entryBytes = target.channels == 4 ? 4 : 3;
        for (std::uint32_t x = 0; x < image.width; ++x, out += entryBytes)
            std::memcpy(out, &image.palette[4 * SampleAt(row, x, depth)], entryBytes);
        return;
    }
    const unsigned maxOut = outDepth == 16 ? 0xFFFF : 0xFF;
    // Grey is written once for a grey target, but three times when the target is an RGBA pixmap.
    const int colourSamples = target.channels - (target.HasAlpha() ? 1 : 0);
    for (std::uint32_t x = 0; x < image.width; ++x) {
        unsigned samples[4];
        for (unsigned c = 0; c < image.channels; ++c)
            samples[c] = SampleAt(row, std::size_t{x} * image.channels + c, depth);
        if (image.Grey()) {
            const unsigned grey = Rescaled(samples[0], depth, outDepth);
            for (int c = 0; c < colourSamples; ++c) out = Put(out, grey, outDepth);
        } else {
            for (int c = 0; c < 3; ++c) out = Put(out, Rescaled(samples[c], depth, outDepth), outDepth);
        }
        if (image.HasAlphaChannel()) {
            out = Put(out, Rescaled(samples[image.channels - 1], depth, outDepth), outDepth);
        } else if (image.hasKey) {
            // The key is compared with the samples as stored, before rescaling. With a 16-bit key
            // of 0x1234, a sample 0x12FF stays opaque although both are cut to 0x12.
            const bool transparent = image.Grey() ? samples[0] == image.key[0]
                                                  : samples[0] == image.key[0] && samples[1] == image.key[1] &&
                                                        samples[2] == image.key[2];
            out = Put(out, transparent ? 0 : maxOut, outDepth);
        }
    }
}

void BigEndianSamplesToNative(std::uint8_t* row, std::size_t bytes) {
    // Does nothing on a big-endian machine; an odd last byte is left alone.
    if constexpr (std::endian::native == std::endian::little)
        for (std::size_t i = 0; i + 1 < bytes; i += 2) std::swap(row[i], row[i + 1]);
}

bool PaletteIndexesInRange(const PngSourceImage& image, const std::uint8_t* row) {
    // A palette that fills the depth, such as 4 entries at 2 bits, cannot be exceeded, so the row
    // need not be read. Otherwise only the width's samples are checked, not the padding bits.
    if (image.paletteSize >= (1 << image.bitDepth)) return true;
    for (std::uint32_t x = 0; x < image.width; ++x)
        if (SampleAt(row, x, image.bitDepth) >= static_cast<unsigned>(image.paletteSize)) return false;
    return true;
}

}  // namespace pngbleed
