/*
 * Turns the save options into a back end, and a back end into its encoder. Default compression
 * alone looks at the image: from tuning.segmentedFrom filtered bytes up it takes zlib segments,
 * below that libpng.
 */
#include "image/codecs/png_idat_encoder.h"

namespace pngbleed {

PngBackEnd ChoosePngBackEnd(const PngRows& rows, const PngSaveOptions& options) {
    switch (options.compression) {
    case PngCompression::Libpng: break;
    case PngCompression::Default:
        if (rows.FilteredBytes() >= options.tuning.segmentedFrom) return PngBackEnd::ZlibSegments;
        break;
    case PngCompression::Fast: return PngBackEnd::Fast;
    case PngCompression::Smallest: return PngBackEnd::Smallest;
    }
    // Libpng, and Default below the threshold, end up here.
    return PngBackEnd::Libpng;
}

const PngIdatEncoder& IdatEncoderOf(PngBackEnd backEnd) {
    switch (backEnd) {
    case PngBackEnd::ZlibSegments: return ZlibSegmentsIdatEncoder();
    case PngBackEnd::Fast: return FastIdatEncoder();
    case PngBackEnd::Smallest: return SmallestIdatEncoder();
    case PngBackEnd::Libpng: break;
    }
    return LibpngIdatEncoder();
}

}  // namespace pngbleed
