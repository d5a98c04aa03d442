/*
 * Finds a smaller PNG layout that holds a pixmap's pixels exactly, and repacks the rows into it. A
 * first pass over the pixels records opacity, greyness, the grey depths that fit and up to 256
 * distinct colours. The layout is chosen from those results, and a second pass writes each pixel
 * in it. The colour table links the passes: it counts colours in the first, is given palette
 * indices in between, and answers lookups in the second.
 */
#include "image/codecs/png_reduction.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace pngbleed {

namespace {

// Up to 256 distinct RGBA values (packed R << 24 | G << 16 | B << 8 | A)
// with their counts; gives up on the 257th.
class ColourCounts {
public:
    // false once there are more than 256 colours.
    bool Add(std::uint32_t colour) {
        if (_overflowed) return false;
        // Linear probing ends because at most 256 of the 1024 slots are ever used.
        std::size_t slot = Hash(colour);
        while (_used[slot] && _keys[slot] != colour) slot = (slot + 1) & (kSlots - 1);
        if (!_used[slot]) {
            // The assignment makes this return false; the 257th colour is not stored, and later
            // calls stop at the check above.
            if (_size == 256) return !(_overflowed = true);
            _used[slot] = true;
            _keys[slot] = colour;
            ++_size;
        }
        ++_counts[slot];
        return true;
    }
    bool Overflowed() const { return _overflowed; }
    std::size_t Size() const { return _size; }

    struct Entry {
        std::uint32_t colour;
        std::uint64_t count;
    };
    std::vector<Entry> Entries() const {
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < kSlots; ++i)
            if (_used[i]) entries.push_back({_keys[i], _counts[i]});
        return entries;
    }
    void SetIndex(std::uint32_t colour, std::uint8_t index) { _index[Find(colour)] = index; }
    std::uint8_t IndexOf(std::uint32_t colour) const { return _index[Find(colour)]; }

private:
    static constexpr std::size_t kSlots = 1024;
    // The product wraps at 32 bits and its top 10 bits give a slot from 0 to 1023, so the shift
    // has to change together with kSlots.
    static std::size_t Hash(std::uint32_t colour) { return (colour * 2654435761u) >> 22; }
    // The colour must have been added before: the probe does not stop at an empty slot, so a
    // missing colour would loop forever.
    std::size_t Find(std::uint32_t colour) const {
        std::size_t slot = Hash(colour);
        while (_keys[slot] != colour || !_used[slot]) slot = (slot + 1) & (kSlots - 1);
        return slot;
    }

    std::array<std::uint32_t, kSlots> _keys{};
    std::array<std::uint64_t, kSlots> _counts{};
    std::array<std::uint8_t, kSlots> _index{};
    // Needed beside the keys because 0, transparent black, is a real colour as well as the initial
    // key.
    std::array<bool, kSlots> _used{};
    std::size_t _size = 0;
    bool _overflowed = false;
};

// Alpha is part of the value, so two fully transparent pixels with different RGB stay two colours
// and the reduction loses nothing.
std::uint32_t Pack(const std::uint8_t* rgba) {
    return std::uint32_t{rgba[0]} << 24 | std::uint32_t{rgba[1]} << 16 | std::uint32_t{rgba[2]} << 8 | rgba[3];
}

// What a scan of every pixel found.
struct Survey {
    // The flags start true and are only ever cleared, so an image without pixels counts as opaque
    // grey that fits depth 1.
    bool opaque = true;
    bool grey = true;
    // Grey samples that depths 1, 2 and 4 hold exactly (v is a multiple of
    // 255 / (2^depth - 1)).
    bool fitsDepth[3] = {true, true, true};
};

// Every pixel of the pixmap as RGBA, one row at a time.
class RgbaRows {
public:
    // An RGBA pixmap needs no conversion: the buffer stays empty and Row returns the pixmap's own
    // pixels. Otherwise a returned row lasts until the next call, which overwrites it. The pixmap
    // must outlive this object.
    explicit RgbaRows(const TPixmap& pixmap)
        : _pixmap(pixmap), _row(pixmap.format == FORMAT_RGBA8888 ? 0 : std::size_t(pixmap.width) * 4) {}
    const std::uint8_t* Row(std::int32_t y) {
        const std::uint8_t* pixels = _pixmap.PixelPtr(0, y);
        if (_row.empty()) return pixels;
        // Cleared first: a format without pixels (code 0) converts to nothing.
        std::fill(_row.begin(), _row.end(), std::uint8_t{0});
        ConvertPixelRun(pixels, _pixmap.format, _row.data(), FORMAT_RGBA8888, _pixmap.width);
        return _row.data();
    }

private:
    const TPixmap& _pixmap;
    std::vector<std::uint8_t> _row;
};

class PackedRows final : public PngRows {
public:
    // The base is built first, so RowBytes() already reflects the layout here. The bytes start at
    // zero, as PutPacked needs.
    PackedRows(std::uint32_t width, std::uint32_t height, PngLayout layout)
        : PngRows(width, height, std::move(layout)), _bytes(RowBytes() * height) {}
    std::uint8_t* Writable(std::uint32_t y) { return _bytes.data() + RowBytes() * y; }
    const std::uint8_t* Row(std::uint32_t y, std::uint8_t*) const noexcept override {
        return _bytes.data() + RowBytes() * y;
    }

private:
    std::vector<std::uint8_t> _bytes;
};

// Packs one value of depth bits (below 8) at pixel x of a zeroed row.
void PutPacked(std::uint8_t* row, std::uint32_t x, int depth, unsigned value) {
    // The leftmost pixel takes the highest bits: at depth 2, x = 5 starts at bit 10, so the value
    // goes into byte 1 shifted left by 4. The value must be below 2^depth, or it would spill into
    // its neighbour.
    const std::size_t bit = std::size_t{x} * static_cast<std::size_t>(depth);
    row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - depth - bit % 8));
}

bool ProfileIsRgb(const PngColourChunks* colour) {
    if (!colour || !colour->iccProfile) return false;
    const std::vector<std::uint8_t>& profile = colour->iccProfile->profile;
    // Bytes 16 to 19 of an ICC header name the profile's colour space, so a shorter profile cannot
    // be tested.
    return profile.size() >= 20 && std::memcmp(profile.data() + 16, "RGB ", 4) == 0;
}

// Rounds up to a depth PNG allows for palettes: 3 colours take 2 bits, 5 take 4 and 17 take 8.
int DepthForCount(std::size_t count) { return count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8; }

}  // namespace

std::unique_ptr<PngRows> ReducedPngRows(const TPixmap& pixmap, const PngColourChunks* colour) {
    const auto width = static_cast<std::uint32_t>(pixmap.width), height = static_cast<std::uint32_t>(pixmap.height);
    Survey survey;
    ColourCounts colours;
    {
        RgbaRows rgba(pixmap);
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint8_t* row = rgba.Row(static_cast<std::int32_t>(y));
            for (std::uint32_t x = 0; x < width; ++x, row += 4) {
                survey.opaque &= row[3] == 255;
                if (survey.grey && (row[0] != row[1] || row[1] != row[2])) survey.grey = false;
                // Once a coloured pixel is seen the depths no longer matter. A sample of 170 rules
                // out depth 1 but fits depth 2 as 2 and depth 4 as 10.
                if (survey.grey) {
                    survey.fitsDepth[0] &= row[0] == 0 || row[0] == 255;
                    survey.fitsDepth[1] &= row[0] % 85 == 0;
                    survey.fitsDepth[2] &= row[0] % 17 == 0;
                }
                if (!colours.Overflowed()) colours.Add(Pack(row));
            }
        }
    }
    // PNG does not allow an RGB profile on a grey image, so such an image keeps a palette or RGB
    // layout even when its pixels are grey.
    const bool greyAllowed = survey.grey && !ProfileIsRgb(colour);

    PngLayout layout;
    // The order sets the preference: opaque grey needs no palette chunk, so it comes before a
    // palette, and a palette of at most 8 bits a pixel comes before the layouts with two or three
    // bytes.
    if (greyAllowed && survey.opaque) {
        layout.colourType = kPngGrey;
        layout.bitDepth = survey.fitsDepth[0] ? 1 : survey.fitsDepth[1] ? 2 : survey.fitsDepth[2] ? 4 : 8;
    } else if (!colours.Overflowed() && colours.Size() > 0) {
        layout.colourType = kPngPalette;
        layout.bitDepth = DepthForCount(colours.Size());
        // Translucent entries first, so tRNS stays short; then the most used.
        std::vector<ColourCounts::Entry> entries = colours.Entries();
        // tRNS may stop after the last translucent entry, since entries beyond it count as opaque.
        // Comparing the colours last leaves no ties, so the palette order does not depend on the
        // sort.
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            const std::uint8_t alphaA = a.colour & 0xFF, alphaB = b.colour & 0xFF;
            if ((alphaA == 255) != (alphaB == 255)) return alphaA != 255;
            if (a.count != b.count) return a.count > b.count;
            return a.colour < b.colour;
        });
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::uint32_t c = entries[i].colour;
            layout.palette.push_back({std::uint8_t(c >> 24), std::uint8_t(c >> 16), std::uint8_t(c >> 8),
                                      std::uint8_t(c)});
            // At most 256 entries exist, so the index fits in a byte.
            colours.SetIndex(c, static_cast<std::uint8_t>(i));
        }
    } else if (greyAllowed) {
        layout.colourType = kPngGreyAlpha;
    } else if (survey.opaque) {
        layout.colourType = kPngRgb;
    } else {
        // Reached with transparency, more than 256 colours, and grey either absent or ruled out by
        // the profile.
        return PngRowsByFormat(pixmap);  // RGBA as it is
    }

    // The layout is copied, not moved, because the loop below still reads its colour type.
    auto packed = std::make_unique<PackedRows>(width, height, layout);
    RgbaRows rgba(pixmap);
    const int depth = layout.bitDepth;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = rgba.Row(static_cast<std::int32_t>(y));
        std::uint8_t* out = packed->Writable(y);
        for (std::uint32_t x = 0; x < width; ++x, in += 4) {
            switch (layout.colourType) {
            case kPngGrey:
                // The division is exact because the survey checked every sample: at depth 4 the
                // step is 255 / 15 = 17, so 170 is stored as 10.
                if (depth == 8)
                    out[x] = in[0];
                else
                    PutPacked(out, x, depth, in[0] / (255u / ((1u << depth) - 1)));
                break;
            case kPngPalette:
                if (depth == 8)
                    out[x] = colours.IndexOf(Pack(in));
                else
                    PutPacked(out, x, depth, colours.IndexOf(Pack(in)));
                break;
            case kPngGreyAlpha:
                out[2 * x] = in[0];
                out[2 * x + 1] = in[3];
                break;
            // RGB is what remains here; dropping alpha loses nothing, as this layout is chosen for
            // opaque images.
            default:
                std::memcpy(out + 3 * x, in, 3);
                break;
            }
        }
    }
    return packed;
}

}  // namespace pngbleed
