#include "image/codecs/png_idat_encoder.h"

namespace pngbleed {

PngBackEnd ChoosePngBackEnd(const PngRows& rows, const PngSaveOptions& options) {
    switch (options.compression) {
    case PngCompression::Libpng: break;
    case PngCompression::Default:
        if (rows.FilteredBytes() >= options.tuning.segmentedFrom) return PngBackEnd::ZlibSegments;
        break;
    }
    return PngBackEnd::Libpng;
}

const PngIdatEncoder& IdatEncoderOf(PngBackEnd backEnd) {
    switch (backEnd) {
    case PngBackEnd::ZlibSegments: return ZlibSegmentsIdatEncoder();
    case PngBackEnd::Libpng: break;
    }
    return LibpngIdatEncoder();
}

}  // namespace pngbleed
