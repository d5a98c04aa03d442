#pragma once

#include "image/codecs/png/png_own_decode.h"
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
    void LoadPixels(TStream& stream, const LoadOptions& options, LoadResult& result) override;
};

// url: a path or a stream (read through a TStreamStream, so it is left open
// wherever reading stopped). None when the data is not a PNG image that can
// be decoded and held in a pixmap. A stream exception from the source
// reaches the caller. Prints nothing.
PixmapRef DecodePngStream(const StreamUrl& url);

// The same with what the load asks for, into result: the image, or why
// there is none (libpng's message); for an image, libpng's warnings, the
// file's bit depth and colour chunks, and whether libpng read past damage.
// With keepSampleDepth, an image of 16-bit samples or of grey comes as a
// SampleRaster: grey, grey + alpha, RGB or RGBA at the file's depth (grey
// below 8 bits stays at its depth), with a tRNS key turned into an alpha
// channel (grey below 8 bits then widens to 8 bits, as the pixmap's grey
// does). Palettes and 8-bit RGB and RGBA come as pixmaps. Returns which
// decode gave the result; times, when given, gets the stages of an own
// decode.
enum class PngDecodeRoute {
    Libpng,
    Own,  // options.ownPngDecode, and the file is one DecodeOwnPng reads
};
PngDecodeRoute DecodePngPixels(const StreamUrl& url, const LoadOptions& options, LoadResult& result,
                               OwnPngDecodeTimes* times = nullptr);

}  // namespace pngbleed
