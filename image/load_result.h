#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image_limits.h"
#include "image/pixmap.h"
#include "image/sample_raster.h"

namespace pngbleed {

struct PngColourChunks;

// What a load asks of the readers besides a pixmap.
struct LoadOptions {
    // Images of more pixels are refused before anything is allocated for
    // them (AppliedMaxPixels: never above kLargestMaxPixels).
    std::uint64_t maxPixels = kDefaultMaxPixels;
    // A PNG of 16-bit samples, or of grey, comes as a SampleRaster at its
    // own depth (a grey tRNS key becomes an alpha channel) instead of a
    // pixmap of 8-bit samples. Other images come as pixmaps, as ever.
    bool keepSampleDepth = false;
    // A PNG the reader's own decode reads exactly as libpng does (see
    // DecodeOwnPng) is decoded by it, faster; any other still by libpng.
    // Off, libpng decodes every PNG.
    bool ownPngDecode = false;

    bool Fits(std::uint64_t width, std::uint64_t height) const { return ImageFitsLimits(width, height, maxPixels); }
};

// Why a load gave no pixmap.
enum class LoadProblem {
    None,
    CannotOpen,   // the system's message
    IsFolder,
    NotAnImage,   // no reader's signature matched
    Damaged,      // the decoder's own message
    TooLarge,     // the declared sides are above the size limit
    Unsupported,  // a known format in a variant no reader decodes (16-bit BMP, CMYK JPEG)
};

// A load's pixmap, or why there is none. The registry hands each reader a
// fresh one to fill, and gives back the one of the reader that gave the
// image, or else of the first reader that recognised the data.
struct LoadResult {
    // Unless problem == None, both none; otherwise one of them.
    PixmapRef pixmap;
    SampleRasterRef samples;  // with keepSampleDepth, for the images it names
    LoadProblem problem = LoadProblem::None;
    // CannotOpen: the system's message ("Permission denied"); Damaged and
    // Unsupported: the decoder's own message; otherwise empty.
    std::string detail;
    std::uint64_t width = 0, height = 0;  // TooLarge: the declared sides
    std::uint64_t maxPixels = 0;          // TooLarge: the limit applied
    // What a reader dropped or mended in an image it still gave.
    std::vector<std::string> warnings;
    // The data carries the reader's signature: its refusal is the one reported.
    bool recognised = false;

    // For an image the PNG reader gave: its bit depth in the file (16 for
    // 16-bit samples), its colour chunks (none when it has none), and
    // whether libpng reported damage that it read past (a CRC error; an
    // invalid, empty, wrongly sized or misplaced chunk), so that the file is
    // not sound to copy as it is.
    bool fromPng = false;
    int sourceBitDepth = 0;
    std::shared_ptr<const PngColourChunks> colour;
    bool damaged = false;

    bool Loaded() const { return pixmap || samples; }
    // The memory the loaded image holds.
    std::size_t ImageBytes() const;

    // What a reader says while it fills the result. The data is in its format:
    void Recognise() { recognised = true; }
    // it recognised the data and refuses it (the first refusal stands);
    void Refuse(LoadProblem why, std::string text);
    // the declared sides are above options' limit;
    void RefuseTooLarge(std::uint64_t declaredWidth, std::uint64_t declaredHeight, const LoadOptions& options);
    // the pixels could not be allocated although the image is within the limit.
    void RefuseForWantOfMemory();
};

// The reason as one line of text: "cannot open: Permission denied", "is a
// folder", "not a PNG, TGA, JPEG or BMP image", "damaged: IDAT: CRC error",
// "too large: 20000 × 20000 pixels, above the limit of 268435456"; empty when
// the load gave a pixmap.
std::string DescribeLoadProblem(const LoadResult& result);

}  // namespace pngbleed
