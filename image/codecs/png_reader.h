#pragma once

#include "image/pixmap.h"
#include "image/pixmap_loader.h"
#include "image/stream.h"

namespace pngbleed {

// Reads PNG data through libpng: 16-bit samples are cut to their high byte,
// palettes, low bit depths and tRNS are expanded, so every image arrives as
// FORMAT_I8, FORMAT_RGB888 or FORMAT_RGBA8888.
class TPixmapLoaderPNG : public TPixmapLoader {
public:
    PixmapRef LoadPixmap(TStream& stream) override;
};

// url: a path or a stream (read through a TStreamStream, so it is left open
// wherever reading stopped). None when the data is not a PNG image that can
// be decoded and held in a pixmap. A stream exception from the source
// reaches the caller. Prints nothing: libpng's messages, and for an image it
// gives the file's bit depth and colour chunks, go to the load's notes.
PixmapRef DecodePngStream(const StreamUrl& url);

}  // namespace pngbleed
