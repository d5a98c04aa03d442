#include "image/codecs/library_versions.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>

#include <jpeglib.h>
#include <libdeflate.h>

// jconfig.h gives the release as bare tokens (2.1.5).
#define PNGBLEED_TEXT_OF(tokens) #tokens
#define PNGBLEED_TEXT(tokens) PNGBLEED_TEXT_OF(tokens)
#ifdef LIBJPEG_TURBO_VERSION
#define PNGBLEED_JPEG_VERSION PNGBLEED_TEXT(LIBJPEG_TURBO_VERSION)
#else
#define PNGBLEED_JPEG_VERSION "unknown"
#endif

namespace pngbleed {

// One row a library.
std::vector<LibraryVersion> CodecLibraryVersions() {
    return {
        {"libpng", png_get_libpng_ver(nullptr), ""},
        {"zlib", zlibVersion(), ""},
        // The libjpeg interface tells only its API level (62) as it runs.
        {"libjpeg-turbo", PNGBLEED_JPEG_VERSION, "built with; the library reports no version as it runs"},
        // libdeflate, which the fast and smallest encodes use, has no version call either.
        {"libdeflate", LIBDEFLATE_VERSION_STRING, "built with; the library reports no version as it runs"},
    };
}

}  // namespace pngbleed
