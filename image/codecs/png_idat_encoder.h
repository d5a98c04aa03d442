#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>

#include "image/codecs/png_rows.h"
#include "image/codecs/png_save_options.h"

namespace pngbleed {

// The PNG writer's side of an encode: libpng's write structure, with the
// signature, IHDR and the chunks before the image data written, and the
// chunk writer for the IDAT chunks.
class PngIdatTarget {
public:
    explicit PngIdatTarget(png_structp png) : _png(png) {}
    png_structp Png() const { return _png; }
    // One IDAT chunk; false when libpng or the stream refused it.
    bool WriteIdat(const std::uint8_t* data, std::size_t size);

private:
    png_structp _png;
};

enum class PngEncodeStatus {
    Written,
    Refused,      // by libpng or the stream: the writer reports why
    OutOfMemory,  // nothing more was written
};

// An IDAT encoder back end: writes the image data of rows, and nothing
// else, as one zlib stream in IDAT chunks. The writer owns the rest of the
// file and the failure rules.
class PngIdatEncoder {
public:
    virtual ~PngIdatEncoder() = default;
    virtual PngEncodeStatus Encode(const PngRows& rows, const PngSaveOptions& options,
                                   PngIdatTarget& target) const = 0;
};

enum class PngBackEnd {
    Libpng,        // libpng's own row filter and deflate
    ZlibSegments,  // libpng's filters, zlib in segments joined by sync flushes
    Fast,          // libpng's filter choice, libdeflate at a low level
    Smallest,      // filters tried per band, libdeflate's densest level
};

// The back end that encodes rows under options (thresholds included), and
// each back end by name.
PngBackEnd ChoosePngBackEnd(const PngRows& rows, const PngSaveOptions& options);
const PngIdatEncoder& IdatEncoderOf(PngBackEnd backEnd);

// The back ends, one file each.
const PngIdatEncoder& LibpngIdatEncoder();
const PngIdatEncoder& ZlibSegmentsIdatEncoder();
const PngIdatEncoder& FastIdatEncoder();
const PngIdatEncoder& SmallestIdatEncoder();

// libdeflate's level for Fast, and the level at which Smallest compares its
// filter candidates (chosen on the bench sets: at level 6, with Sub or Up
// per row, no sprite file was above 1.05 times libpng's level-9 size).
inline constexpr int kFastLevel = 6;
inline constexpr int kSmallestTrialLevel = 4;

}  // namespace pngbleed
