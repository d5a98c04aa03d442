#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/load_notes.h"
#include "image/pixmap.h"
#include "image/sample_raster.h"
#include "image/stream.h"

namespace pngbleed {

// What a load asks of the readers besides a pixmap.
struct LoadOptions {
    // A PNG of 16-bit samples, or of grey, comes as a SampleRaster at its
    // own depth (a grey tRNS key becomes an alpha channel) instead of a
    // pixmap of 8-bit samples. Other images come as pixmaps, as ever.
    bool keepSampleDepth = false;
};

// A reader's image: a pixmap, or with keepSampleDepth a raster; none when
// both are empty.
struct LoadedPixels {
    PixmapRef pixmap;
    SampleRasterRef samples;
    explicit operator bool() const { return pixmap || samples; }
};

// Base of the image readers. Constructing a reader puts it at the head of
// the process-wide registry, so the reader constructed last is tried first;
// destroying it takes it out again.
class TPixmapLoader {
public:
    TPixmapLoader();
    virtual ~TPixmapLoader();
    TPixmapLoader(const TPixmapLoader&) = delete;
    TPixmapLoader& operator=(const TPixmapLoader&) = delete;

    // A new pixmap when the data at the stream's position is in this reader's
    // format, none otherwise. May leave the stream anywhere, never closes it;
    // a TStreamException raised here counts as none. Prints nothing: why it
    // refused goes to the load's notes (image/load_notes.h).
    virtual PixmapRef LoadPixmap(TStream& stream) = 0;
    // LoadPixmap with what the load asks for; the readers that can give a
    // raster override it.
    virtual LoadedPixels LoadPixels(TStream& stream, const LoadOptions& options);

    TPixmapLoader* _succ = nullptr;
};

// The reader tried first, or none while the registry is empty.
TPixmapLoader* FirstPixmapLoader();

// Opens path once and offers the stream to every registered reader in turn,
// rewound to its start before each, until one gives a pixmap. Gives none
// when the path cannot be opened or no reader accepts it. Exceptions other
// than stream exceptions reach the caller.
PixmapRef LoadPixmapFromPath(const StreamUrl& path);

// A load's pixmap, or why there is none.
struct LoadResult {
    // Unless problem == None, both none; otherwise one of them.
    PixmapRef pixmap;
    SampleRasterRef samples;  // with keepSampleDepth, for the images it names
    LoadProblem problem = LoadProblem::None;
    // CannotOpen: the system's message ("Permission denied"); Damaged and
    // Unsupported: the decoder's own message; otherwise empty.
    std::string detail;
    std::uint64_t width = 0, height = 0;  // TooLarge: the declared sides
    // What a reader dropped or mended in an image it still gave.
    std::vector<std::string> warnings;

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
};

// LoadPixmapFromPath with the reason of a failure. The reason is that of the
// reader whose signature matched the data, not of the last one tried;
// NotAnImage when no reader recognised it.
LoadResult LoadPixmapWithReason(const StreamUrl& path, const LoadOptions& options = {});

// The reason as one line of text: "cannot open: Permission denied", "is a
// folder", "not a PNG, TGA, JPEG or BMP image", "damaged: IDAT: CRC error",
// "too large: 20000 × 20000 pixels, above the limit of 268435456"; empty when
// the load gave a pixmap.
std::string DescribeLoadProblem(const LoadResult& result);

}  // namespace pngbleed
