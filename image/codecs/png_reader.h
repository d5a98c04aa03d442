#pragma once

#include "image/pixmap.h"
#include "image/pixmap_loader.h"
#include "image/stream.h"

namespace pngbleed {

// Reads PNG data through libpng: 16-bit samples are cut to their high byte,
// palettes, low bit depths and tRNS are expanded, so every image arrives as
// FORMAT_I8, FORMAT_RGB888 or FORMAT_RGBA8888. Asked to keep the sample
// depth, it gives 16-bit and grey images as rasters instead.
class TPixmapLoaderPNG : public TPixmapLoader {
public:
    PixmapRef LoadPixmap(TStream& stream) override;
    LoadedPixels LoadPixels(TStream& stream, const LoadOptions& options) override;
};

// url: a path or a stream (read through a TStreamStream, so it is left open
// wherever reading stopped). None when the data is not a PNG image that can
// be decoded and held in a pixmap. A stream exception from the source
// reaches the caller. Prints nothing: libpng's messages, and for an image it
// gives the file's bit depth and colour chunks, go to the load's notes.
PixmapRef DecodePngStream(const StreamUrl& url);

// The same with what the load asks for. With keepSampleDepth, an image of
// 16-bit samples or of grey comes as a SampleRaster: grey, grey + alpha, RGB
// or RGBA at the file's depth (grey below 8 bits stays at its depth), with a
// tRNS key turned into an alpha channel (grey below 8 bits then widens to 8
// bits, as the pixmap's grey does). Palettes and 8-bit RGB and RGBA come as
// pixmaps.
LoadedPixels DecodePngPixels(const StreamUrl& url, const LoadOptions& options);

}  // namespace pngbleed
