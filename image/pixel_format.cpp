/*
 * Converts runs of pixels between formats, with four-byte RGBA as the meeting point.
 * ExpandRunToRgba and PackRunFromRgba each cover one direction, and ConvertPixelRun picks one of
 * them, a plain copy, or both in turn through a temporary buffer. That way a new format needs one
 * case in each direction and not one for every pair. No state is kept between calls.
 */
#include "image/pixel_format.h"

#include <cstring>
#include <vector>

namespace pngbleed {

// The order must follow the format codes. FORMAT_NONE has size 0, so copying a run of it moves no
// bytes.
const std::int32_t FormatByteSize[kFormatCount] = {0, 1, 1, 3, 3, 4, 4, 1, 1, 1, 1, 1, 1};

void CopyPixelRun(const std::uint8_t* source, std::uint8_t* destination, std::int32_t format, std::int32_t count) {
    if (count <= 0 || !IsKnownFormat(format)) return;
    std::memcpy(destination, source, static_cast<std::size_t>(count) * FormatByteSize[format]);
}

void ExpandRunToRgba(const std::uint8_t* s, std::uint8_t* d, std::int32_t sourceFormat, std::int32_t count) {
    if (count <= 0) return;
    // The end is measured on the destination, which moves 4 bytes per pixel in each loop while the
    // source step depends on the format. The loops test with !=, so a step that did not divide the
    // distance would run past the end.
    const std::uint8_t* end = d + static_cast<std::size_t>(count) * 4;
    switch (sourceFormat) {
    case FORMAT_I8:
        for (; d != end; d += 4, ++s) { d[0] = d[1] = d[2] = *s; d[3] = 255; }
        break;
    case FORMAT_A8:
        // Coverage over white here, over black for FORMAT_ALPHA8 below: a byte of 128 becomes 255,
        // 255, 255, 128 here and 0, 0, 0, 128 there.
        for (; d != end; d += 4, ++s) { d[0] = d[1] = d[2] = 255; d[3] = *s; }
        break;
    case FORMAT_BGR888:
        for (; d != end; d += 4, s += 3) { d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = 255; }
        break;
    case FORMAT_RGB888:
        for (; d != end; d += 4, s += 3) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; }
        break;
    case FORMAT_BGRA8888:
        for (; d != end; d += 4, s += 4) { d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = s[3]; }
        break;
    case FORMAT_RGBA8888:
        std::memcpy(d, s, static_cast<std::size_t>(count) * 4);
        break;
    // The single-channel formats expand with an alpha of 1, not 255.
    case FORMAT_R8:
        for (; d != end; d += 4, ++s) { d[0] = *s; d[1] = 0; d[2] = 0; d[3] = 1; }
        break;
    case FORMAT_G8:
        for (; d != end; d += 4, ++s) { d[0] = 0; d[1] = *s; d[2] = 0; d[3] = 1; }
        break;
    case FORMAT_B8:
        for (; d != end; d += 4, ++s) { d[0] = 0; d[1] = 0; d[2] = *s; d[3] = 1; }
        break;
    case FORMAT_ALPHA8:
        for (; d != end; d += 4, ++s) { d[0] = d[1] = d[2] = 0; d[3] = *s; }
        break;
    case FORMAT_INTENSITY8:
        for (; d != end; d += 4, ++s) { d[0] = d[1] = d[2] = d[3] = *s; }
        break;
    case FORMAT_LUMINANCE8:
        for (; d != end; d += 4, ++s) { d[0] = d[1] = d[2] = *s; d[3] = 1; }
        break;
    default:
        // An unlisted format leaves the destination as it was, so its bytes must already hold
        // something usable.
        break;
    }
}

void PackRunFromRgba(const std::uint8_t* s, std::uint8_t* d, std::int32_t destinationFormat, std::int32_t count) {
    if (count <= 0) return;
    const std::uint8_t* end = s + static_cast<std::size_t>(count) * 4;
    switch (destinationFormat) {
    case FORMAT_I8:
    case FORMAT_LUMINANCE8:
        // The plain mean of the three colours, rounded down; alpha is dropped. The sum is an int,
        // so it cannot wrap: 255, 128, 0 gives 383 / 3 = 127. A grey expanded from one of these
        // formats packs back to the same value.
        for (; s != end; s += 4, ++d) *d = static_cast<std::uint8_t>((s[0] + s[1] + s[2]) / 3);
        break;
    case FORMAT_A8:
    case FORMAT_ALPHA8:
        for (; s != end; s += 4, ++d) *d = s[3];
        break;
    case FORMAT_BGR888:
        for (; s != end; s += 4, d += 3) { d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; }
        break;
    case FORMAT_RGB888:
        for (; s != end; s += 4, d += 3) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; }
        break;
    case FORMAT_BGRA8888:
        for (; s != end; s += 4, d += 4) { d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = s[3]; }
        break;
    case FORMAT_RGBA8888:
        std::memcpy(d, s, static_cast<std::size_t>(count) * 4);
        break;
    case FORMAT_R8:
        for (; s != end; s += 4, ++d) *d = s[0];
        break;
    case FORMAT_G8:
        for (; s != end; s += 4, ++d) *d = s[1];
        break;
    case FORMAT_B8:
        for (; s != end; s += 4, ++d) *d = s[2];
        break;
    case FORMAT_INTENSITY8:
        // Alpha counts as a fourth part here: 90, 90, 90 with alpha 255 gives 525 / 4 = 131. An
        // expanded intensity has four equal bytes and so comes back unchanged.
        for (; s != end; s += 4, ++d) *d = static_cast<std::uint8_t>((s[0] + s[1] + s[2] + s[3]) / 4);
        break;
    default:
        break;
    }
}

void ConvertPixelRun(const std::uint8_t* source, std::int32_t sourceFormat, std::uint8_t* destination,
                     std::int32_t destinationFormat, std::int32_t count) {
    // Equal formats are tested first, which keeps the bytes exact and spares RGBA to RGBA a
    // conversion.
    if (sourceFormat == destinationFormat) {
        CopyPixelRun(source, destination, sourceFormat, count);
    } else if (sourceFormat == FORMAT_RGBA8888) {
        PackRunFromRgba(source, destination, destinationFormat, count);
    } else if (destinationFormat == FORMAT_RGBA8888) {
        ExpandRunToRgba(source, destination, sourceFormat, count);
    } else if (count > 0) {
        // The zero fill matters for a source format that ExpandRunToRgba does not know: the run
        // then packs from zeros. An R8 byte of 200 going to BGRA8888 becomes 200, 0, 0, 1 in the
        // hub and is stored as 0, 0, 200, 1.
        std::vector<std::uint8_t> hub(static_cast<std::size_t>(count) * 4, 0);
        ExpandRunToRgba(source, hub.data(), sourceFormat, count);
        PackRunFromRgba(hub.data(), destination, destinationFormat, count);
    }
}

}  // namespace pngbleed
