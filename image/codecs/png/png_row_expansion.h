#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pngbleed {

// A non-interlaced PNG image as its file stores it: the header, the palette
// and the tRNS chunk.
struct PngSourceImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    unsigned channels = 0;     // samples a pixel: 1 grey or index, 2 grey + alpha, 3 RGB, 4 RGBA
    std::size_t rowBytes = 0;  // of a row after its filter byte
    unsigned filterStep = 0;   // bytes a pixel, at least 1: the distance the filters look left
    // The palette as RGBA (alpha from tRNS, 255 beyond it).
    int paletteSize = 0;
    int transparentEntries = 0;
    std::array<std::uint8_t, 256 * 4> palette{};
    // A grey (key[0]) or RGB tRNS key: pixels of exactly these samples are transparent.
    bool hasKey = false;
    std::array<std::uint16_t, 3> key{};

    bool Grey() const { return colourType == 0 || colourType == 4; }
    bool HasAlphaChannel() const { return colourType == 4 || colourType == 6; }
};

// Sets the fields that follow from the header's width, height, bit depth and
// colour type.
void CompleteSourceImage(PngSourceImage& image);

// What the rows become, as libpng's transforms deliver them for the reader
// (see DecodePngPixels): a pixmap of 8-bit samples (format set), or with
// keepSampleDepth, for 16-bit samples and grey, a SampleRaster.
struct PngTargetLayout {
    bool raster = false;
    std::int32_t pixmapFormat = 0;
    int channels = 0;
    int bitDepth = 8;

    bool HasAlpha() const { return channels == 2 || channels == 4; }
};

PngTargetLayout TargetLayoutFor(const PngSourceImage& image, bool keepSampleDepth);

// The unfiltered rows are the target's rows as they are (16-bit samples
// still big-endian), so they can be unfiltered in the target's own memory.
bool RowsNeedNoExpansion(const PngSourceImage& image, const PngTargetLayout& target);

// Turns one unfiltered row into a row of the target.
void ExpandRow(const PngSourceImage& image, const PngTargetLayout& target, const std::uint8_t* row,
               std::uint8_t* out);

// Puts 16-bit samples, big-endian in the file, into the machine's order.
void BigEndianSamplesToNative(std::uint8_t* row, std::size_t bytes);

// Every palette index in the row is below the palette's size.
bool PaletteIndexesInRange(const PngSourceImage& image, const std::uint8_t* row);

}  // namespace pngbleed
