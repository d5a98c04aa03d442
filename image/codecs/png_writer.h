#pragma once

#include <string>

#include "image/codecs/png_colour_chunks.h"
#include "image/pixmap.h"
#include "image/stream.h"

namespace pngbleed {

// Writes pixmap as an 8-bit grey, RGB or RGBA PNG holding only IHDR, IDAT
// and IEND, at deflate level compression (clamped to 0..9). url: a path or a
// stream (written through a TStreamStream, so it is left open).
//
// A file path is written beside the target and moved over it only once the
// whole image is stored: an existing file survives every failure.
//
// 1 when the image was written; 0 when the destination cannot be opened or
// libpng refuses the image (then nothing reaches the destination). A stream
// failure raises TStreamWriteException.
int SavePixmapToPNG(const TPixmap& pixmap, const StreamUrl& url, int compression);

// A save that stored nothing says why: the system's message when the
// destination cannot be opened ("No such file or directory", "Read-only file
// system", "Permission denied"), libpng's when it refuses the image.
struct SaveResult {
    bool saved = false;
    std::string reason;  // empty when saved
};

// SavePixmapToPNG with the reason of a failure. A write that stores nothing
// still raises TStreamWriteException, whose systemMessage gives the cause
// ("No space left on device").
//
// Given colour chunks (from the PNG reader), they are written before the
// image data, in libpng's order; an ICC profile for another colour space
// than the output's, or a chunk libpng will not write, is left out. Without
// them the file holds IHDR, IDAT and IEND only.
SaveResult SavePixmapToPNGWithReason(const TPixmap& pixmap, const StreamUrl& url, int level,
                                     const PngColourChunks* colour = nullptr);

}  // namespace pngbleed
