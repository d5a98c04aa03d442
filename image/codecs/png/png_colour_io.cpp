/*
 * Carries a PNG's colour description between libpng's info structure and plain values that outlive
 * it. On reading, a libpng getter is asked only when the matching bit of seen is set, and what it
 * gives is copied into a PngColourChunks. On writing, the members that are set go back through
 * libpng's setters, the ICC profile only after a check against the colour type.
 */
#include "image/codecs/png/png_colour_io.h"

#include <algorithm>
#include <cstring>

#include "image/codecs/png/png_stream.h"

namespace pngbleed {

std::shared_ptr<const PngColourChunks> TakePngColourChunks(png_structp png, png_infop info, std::uint32_t seen,
                                                           std::vector<std::string>& warnings) {
    auto colour = std::make_shared<PngColourChunks>();
    png_fixed_point gamma = 0;
    if ((seen & kSeenGama) && png_get_gAMA_fixed(png, info, &gamma)) colour->gamma = static_cast<std::uint32_t>(gamma);

    png_fixed_point c[8] = {};
    if ((seen & kSeenChrm) && png_get_cHRM_fixed(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7])) {
        PngColourChunks::Chromaticities chromaticities;
        for (int i = 0; i < 8; ++i) chromaticities.values[i] = static_cast<std::uint32_t>(c[i]);
        colour->chromaticities = chromaticities;
    }

    int intent = 0;
    if ((seen & kSeenSrgb) && png_get_sRGB(png, info, &intent)) colour->srgbIntent = intent;

    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if ((seen & kSeenIccp) && png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile) {
        // The limit itself still passes: 4194304 bytes are kept, 4194305 are dropped.
        if (length > kLargestIccProfile) {
            warnings.push_back("iCCP profile dropped: " + std::to_string(length) + " bytes, above the limit of " +
                               std::to_string(kLargestIccProfile));
        } else {
            // The range is copied because profile points into memory that libpng owns and frees
            // with info.
            colour->iccProfile = PngColourChunks::IccProfile{name ? name : "", {profile, profile + length}};
        }
    } else if (seen & kSeenIccp) {
        // libpng turned the profile away (it does not inflate, its header is
        // wrong, it is above libpng's own limit) and said why in a warning.
        auto why = std::find_if(warnings.begin(), warnings.end(),
                                [](const std::string& w) { return w.rfind("iCCP", 0) == 0; });
        // The first matching warning is rewritten in place, so the loss is told once, with its
        // cause: "iCCP: x" becomes "iCCP profile dropped: iCCP: x".
        if (why != warnings.end())
            *why = "iCCP profile dropped: " + *why;
        else
            warnings.push_back("iCCP profile dropped");
    }

    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if ((seen & kSeenPhys) && png_get_pHYs(png, info, &x, &y, &unit)) colour->physicalSize = {x, y, unit};

    // A result that is not null thus holds at least one chunk.
    if (colour->Empty()) return nullptr;
    return colour;
}

namespace {

// Bytes 16 to 19 of a profile name the colour space of the data it describes.
bool ProfileFits(const std::vector<std::uint8_t>& profile, int colourType) {
    // The field ends at offset 20, so a shorter profile would be read past its end.
    if (profile.size() < 20) return false;
    // Palette images (type 3) have the colour bit too, so they need an RGB profile; types 0 and 4
    // need a grey one.
    const bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
    return std::memcmp(profile.data() + 16, grey ? "GRAY" : "RGB ", 4) == 0;
}

}  // namespace

void SetPngColourChunks(png_structp png, png_infop info, const PngColourChunks& colour, int colourType) {
    if (colour.gamma) png_set_gAMA_fixed(png, info, static_cast<png_fixed_point>(*colour.gamma));
    if (colour.chromaticities) {
        png_fixed_point c[8];
        for (int i = 0; i < 8; ++i) c[i] = static_cast<png_fixed_point>(colour.chromaticities->values[i]);
        png_set_cHRM_fixed(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    }
    if (colour.srgbIntent) png_set_sRGB(png, info, *colour.srgbIntent);
    if (colour.iccProfile && ProfileFits(colour.iccProfile->profile, colourType)) {
        const auto& icc = *colour.iccProfile;
        png_set_iCCP(png, info, icc.name.empty() ? "ICC profile" : icc.name.c_str(), PNG_COMPRESSION_TYPE_BASE,
                     icc.profile.data(), static_cast<png_uint_32>(icc.profile.size()));
    }
    if (colour.physicalSize)
        png_set_pHYs(png, info, colour.physicalSize->pixelsPerUnitX, colour.physicalSize->pixelsPerUnitY,
                     colour.physicalSize->unit);
}

}  // namespace pngbleed
