#pragma once

#include <string>

#include "image/codecs/png/png_rows.h"
#include "image/codecs/png/png_save_options.h"
#include "image/pixmap.h"
#include "image/stream.h"

namespace pngbleed {

// A save that stored nothing says why: the system's message when the
// destination cannot be opened ("No such file or directory", "Read-only file
// system", "Permission denied"), libpng's when it refuses the image.
struct SaveResult {
    bool saved = false;
    std::string reason;  // empty when saved
};

// The one PNG file writer. Writes pixmap as a PNG file of the rows that
// PngRowsByFormat gives it (ReducedPngRows with PngCompression::Smallest),
// encoded by the back end options choose. url: a
// path or a stream (written through a TStreamStream, so it is left open).
//
// A file path is written beside the target and moved over it only once the
// whole image is stored: an existing file survives every failure. A write
// that stores nothing raises TStreamWriteException, whose systemMessage
// gives the cause ("No space left on device"); every other failure is a
// result, and then nothing reaches the destination.
SaveResult SavePng(const TPixmap& pixmap, const StreamUrl& url, const PngSaveOptions& options);

// The same for a raster, written at its own depth (PngRowsOfRaster; with
// PngCompression::Smallest, ReducedPngRows of the raster).
SaveResult SavePng(const SampleRaster& raster, const StreamUrl& url, const PngSaveOptions& options);

// The same for rows already converted: signature, IHDR (and PLTE and tRNS
// for a palette), the colour chunks, the image data from the back end, IEND.
SaveResult WritePng(const PngRows& rows, const StreamUrl& url, const PngSaveOptions& options);

// libpng's own encode (PngCompression::Libpng) at deflate level compression
// (clamped to 0..9), without colour chunks: 1 when the image was written; 0
// when the destination cannot be opened or libpng refuses the image.
int SavePixmapToPNG(const TPixmap& pixmap, const StreamUrl& url, int compression);

}  // namespace pngbleed
