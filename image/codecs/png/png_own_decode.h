#pragma once

#include <cstdint>

#include "image/codecs/png/png_file_bytes.h"
#include "image/load_result.h"
#include "image/stream.h"

namespace pngbleed {

enum class OwnPngDecode {
    Decoded,   // the image is in the result
    Declined,  // the file is left to libpng
};

// Where the time of an own decode went.
struct OwnPngDecodeTimes {
    double inflateSeconds = 0;
    double unfilterSeconds = 0;  // with the rows' conversion into the image
};

// The command line's own PNG decode, for the files it reads exactly as
// libpng does: non-interlaced, sound (every CRC, the zlib stream whole and
// the only content of its IDAT chunks, nothing after IEND), with no chunk
// libpng would act on beyond IHDR, PLTE, tRNS, IDAT, IEND and the text-like
// chunks it skips unread, and nothing libpng would warn about or mend. It
// gives the same LoadResult as libpng's decode, and is that much faster.
//
// start: the 17 bytes after the signature that DecodePngPixels has read (the
// first chunk's length, type and first 9 bytes). Decoded: result holds the
// image. Declined: result is as it was, and bytesRead holds every byte taken
// from the stream after the signature, start included, for libpng to read
// before the rest of the stream. Stream exceptions reach the caller.
OwnPngDecode DecodeOwnPng(TStream& stream, const std::uint8_t (&start)[17], const LoadOptions& options,
                          LoadResult& result, PngFileBytes& bytesRead,
                          OwnPngDecodeTimes* times = nullptr);

}  // namespace pngbleed
