/*
 * Finds a smaller PNG layout that holds an image's pixels exactly, and packs the rows into it. An
 * RgbaSource presents a pixmap or raster as 8-bit RGBA rows, which are read twice: ChooseLayout
 * surveys every pixel and fills a ColourCounts table, then PackRows writes the pixels, looking up
 * palette indices in that same table. The survey must therefore come first and both passes must
 * see the same pixels. Rasters that need 16 bits skip this path and can only lose their alpha or
 * colour channels. Where nothing is gained, the rows are served from the caller's image.
 */
#include "image/codecs/png/png_reduction.h"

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
        // Linear probing, wrapping at the end of the table. It stops at the colour or at a free
        // slot, and there is always a free one because at most 256 of the 1024 slots are taken.
        std::size_t slot = Hash(colour);
        while (_used[slot] && _keys[slot] != colour) slot = (slot + 1) & (kSlots - 1);
        if (!_used[slot]) {
            // The assignment sets the flag and the negation turns it into a false result. The
            // 257th colour is not stored, so the table stays at 256 entries and each later call
            // returns at the top.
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
    // Entries come out in slot order, which depends on the hash, so a caller that wants a
    // meaningful order has to sort them.
    std::vector<Entry> Entries() const {
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < kSlots; ++i)
            if (_used[i]) entries.push_back({_keys[i], _counts[i]});
        return entries;
    }
    // Valid only for a colour that Add has stored, as is IndexOf; both go through Find.
    void SetIndex(std::uint32_t colour, std::uint8_t index) { _index[Find(colour)] = index; }
    std::uint8_t IndexOf(std::uint32_t colour) const { return _index[Find(colour)]; }

private:
    // A power of two, so that masking with kSlots - 1 wraps a probe, and equal to the 10 bits that
    // Hash leaves.
    static constexpr std::size_t kSlots = 1024;
    // Multiplies modulo 2^32 and keeps the top 10 bits, so the result is 0 to 1023. Changing
    // kSlots means changing the shift too.
    static std::size_t Hash(std::uint32_t colour) { return (colour * 2654435761u) >> 22; }
    // Has no exit for an absent colour, so the colour must be in the table. The used flag is
    // tested as well as the key because free slots hold key 0, which is also the packed value of
    // transparent black.
    std::size_t Find(std::uint32_t colour) const {
        std::size_t slot = Hash(colour);
        while (_keys[slot] != colour || !_used[slot]) slot = (slot + 1) & (kSlots - 1);
        return slot;
    }

    std::array<std::uint32_t, kSlots> _keys{};
    std::array<std::uint64_t, kSlots> _counts{};
    std::array<std::uint8_t, kSlots> _index{};
    std::array<bool, kSlots> _used{};
    std::size_t _size = 0;
    bool _overflowed = false;
};

// Shifts rather than a memory copy keep alpha in the lowest byte on any byte order; the palette
// sort and the palette entries rely on that.
std::uint32_t Pack(const std::uint8_t* rgba) {
    return std::uint32_t{rgba[0]} << 24 | std::uint32_t{rgba[1]} << 16 | std::uint32_t{rgba[2]} << 8 | rgba[3];
}

// What a scan of every pixel found.
struct Survey {
    // The flags start true and pixels can only clear them, so an image without pixels counts as
    // opaque grey that fits 1 bit.
    bool opaque = true;
    bool grey = true;
    // Grey samples that depths 1, 2 and 4 hold exactly (v is a multiple of
    // 255 / (2^depth - 1)).
    bool fitsDepth[3] = {true, true, true};
};

// Every pixel of an image as 8-bit RGBA, one row at a time.
class RgbaSource {
public:
    virtual ~RgbaSource() = default;
    // The pointer holds only until the next call, since implementations may reuse one row buffer.
    virtual const std::uint8_t* Row(std::uint32_t y) = 0;
};

class PixmapRgba final : public RgbaSource {
public:
    // RGBA pixmaps get no buffer, and the empty vector is what tells Row to hand out the pixmap's
    // own memory. The pixmap is held by reference and must outlive this object.
    explicit PixmapRgba(const TPixmap& pixmap)
        : _pixmap(pixmap), _row(pixmap.format == FORMAT_RGBA8888 ? 0 : std::size_t(pixmap.width) * 4) {}
    const std::uint8_t* Row(std::uint32_t y) override {
        const std::uint8_t* pixels = _pixmap.PixelPtr(0, static_cast<std::int32_t>(y));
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

// A raster whose samples 8 bits hold exactly (FitsEightBits): grey below 8
// bits widened as a decoder widens it, 16-bit samples by their high byte.
class RasterRgba final : public RgbaSource {
public:
    explicit RasterRgba(const SampleRaster& raster) : _raster(raster), _row(std::size_t{raster.Width()} * 4) {}
    const std::uint8_t* Row(std::uint32_t y) override {
        const int channels = _raster.Channels(), depth = _raster.BitDepth();
        const std::uint8_t* bytes = _raster.Row(y);
        // Reads one sample as 8 bits. Below 8 bits the raster holds one sample a byte, and the
        // factor 255 / (2^depth - 1) maps the highest value to 255: at depth 2 it is 85, so 2
        // becomes 170.
        const auto sample = [&](std::size_t i) -> std::uint8_t {
            if (depth == 16) return static_cast<std::uint8_t>(reinterpret_cast<const std::uint16_t*>(bytes)[i] >> 8);
            if (depth == 8) return bytes[i];
            return static_cast<std::uint8_t>(bytes[i] * (255u / ((1u << depth) - 1)));
        };
        for (std::uint32_t x = 0; x < _raster.Width(); ++x) {
            std::uint8_t* out = &_row[std::size_t{x} * 4];
            const std::size_t at = std::size_t{x} * static_cast<std::size_t>(channels);
            const bool colour = channels >= 3;
            out[0] = sample(at);
            out[1] = colour ? sample(at + 1) : out[0];
            out[2] = colour ? sample(at + 2) : out[0];
            // An even channel count (2 or 4) means the last sample is alpha; otherwise the pixel
            // is opaque.
            out[3] = channels % 2 == 0 ? sample(at + static_cast<std::size_t>(channels) - 1) : 255;
        }
        return _row.data();
    }

private:
    const SampleRaster& _raster;
    std::vector<std::uint8_t> _row;
};

class PackedRows final : public PngRows {
public:
    // The base class is built first, so RowBytes already follows from the layout when the buffer
    // is sized. The buffer starts zeroed, which PutPacked needs.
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
    // Pixels fill a byte from its high bits down. At depth 2, pixel 5 starts at bit 10, which is
    // byte 1, and is shifted left by 8 - 2 - 2 = 4. The value is OR-ed in, so each pixel may be
    // written only once.
    const std::size_t bit = std::size_t{x} * static_cast<std::size_t>(depth);
    row[bit / 8] |= static_cast<std::uint8_t>(value << (8 - depth - bit % 8));
}

bool ProfileIsRgb(const PngColourChunks* colour) {
    if (!colour || !colour->iccProfile) return false;
    const std::vector<std::uint8_t>& profile = colour->iccProfile->profile;
    // Bytes 16 to 19 of an ICC header name the colour space of the data; a profile too short to
    // have them counts as not RGB.
    return profile.size() >= 20 && std::memcmp(profile.data() + 16, "RGB ", 4) == 0;
}

// Smallest PNG palette depth with enough indices: 3 colours need 2 bits, 5 need 4 and 17 need 8.
int DepthForCount(std::size_t count) { return count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8; }

// The smallest layout for the source's pixels, as ReducedPngRows chooses
// it; RGBA when none is smaller. A palette's colours get their indices.
PngLayout ChooseLayout(RgbaSource& source, std::uint32_t width, std::uint32_t height, const PngColourChunks* colour,
                       ColourCounts& colours) {
    Survey survey;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = source.Row(y);
        for (std::uint32_t x = 0; x < width; ++x, row += 4) {
            survey.opaque &= row[3] == 255;
            // Once one pixel has colour, grey stays false and the depth flags below are no longer
            // updated, nor are they used.
            if (survey.grey && (row[0] != row[1] || row[1] != row[2])) survey.grey = false;
            if (survey.grey) {
                // For example, 170 is 2 * 85 and fits depth 2, while 51 is 3 * 17 and needs depth
                // 4.
                survey.fitsDepth[0] &= row[0] == 0 || row[0] == 255;
                survey.fitsDepth[1] &= row[0] % 85 == 0;
                survey.fitsDepth[2] &= row[0] % 17 == 0;
            }
            // The alpha byte is part of the colour, so fully transparent pixels that differ in RGB
            // count as different colours and keep their values.
            if (!colours.Overflowed()) colours.Add(Pack(row));
        }
    }
    const bool greyAllowed = survey.grey && !ProfileIsRgb(colour);

    PngLayout layout;
    if (greyAllowed && survey.opaque) {
        layout.colourType = kPngGrey;
        layout.bitDepth = survey.fitsDepth[0] ? 1 : survey.fitsDepth[1] ? 2 : survey.fitsDepth[2] ? 4 : 8;
    } else if (!colours.Overflowed() && colours.Size() > 0) {
        // The test for at least one colour matters for an image without pixels whose profile is
        // RGB: it goes on to plain RGB instead of getting an empty palette.
        layout.colourType = kPngPalette;
        layout.bitDepth = DepthForCount(colours.Size());
        // Translucent entries first, so tRNS stays short; then the most used.
        std::vector<ColourCounts::Entry> entries = colours.Entries();
        // The last comparison, by colour value, leaves no ties, so the same pixels give the same
        // palette whatever order the table lists them in.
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
            // At most 256 entries reach this loop, so the index fits a byte. PackRows reads it
            // back through IndexOf.
            colours.SetIndex(c, static_cast<std::uint8_t>(i));
        }
    } else if (greyAllowed) {
        layout.colourType = kPngGreyAlpha;
    } else if (survey.opaque) {
        layout.colourType = kPngRgb;
    } else {
        layout.colourType = kPngRgba;
    }
    return layout;
}

// The source's pixels in layout, 8 bits a sample or fewer.
std::unique_ptr<PngRows> PackRows(RgbaSource& source, std::uint32_t width, std::uint32_t height,
                                  const PngLayout& layout, const ColourCounts& colours) {
    auto packed = std::make_unique<PackedRows>(width, height, layout);
    const int depth = layout.bitDepth;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = source.Row(y);
        std::uint8_t* out = packed->Writable(y);
        for (std::uint32_t x = 0; x < width; ++x, in += 4) {
            switch (layout.colourType) {
            case kPngGrey:
                // Undoes the widening to 8 bits. The division leaves no remainder, because the
                // survey chose a depth that every grey value fits: at depth 2, 170 / 85 gives 2.
                if (depth == 8)
                    out[x] = in[0];
                else
                    PutPacked(out, x, depth, in[0] / (255u / ((1u << depth) - 1)));
                break;
            // Each lookup succeeds because ChooseLayout added every pixel of this source to the
            // table.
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
            case kPngRgb: std::memcpy(out + 3 * x, in, 3); break;
            default: std::memcpy(out + 4 * x, in, 4); break;
            }
        }
    }
    return packed;
}

// True when 8 bits hold every sample of the raster: its depth is 8 or
// less, or each 16-bit sample is an 8-bit one widened (both bytes equal).
bool FitsEightBits(const SampleRaster& raster) {
    if (raster.BitDepth() != 16) return true;
    // Reads all samples in one run from row 0, which relies on the raster's rows lying back to
    // back. A sample 0xABAB passes and 0xAB00 does not.
    const std::uint16_t* samples = reinterpret_cast<const std::uint16_t*>(raster.Row(0));
    const std::size_t count = raster.Bytes() / 2;
    for (std::size_t i = 0; i < count; ++i)
        if ((samples[i] >> 8) != (samples[i] & 0xFF)) return false;
    return true;
}

// A 16-bit raster kept at 16 bits: without its alpha channel when every
// pixel is opaque, as grey when R = G = B everywhere; none when neither
// holds.
std::unique_ptr<PngRows> FewerSixteenBitChannels(const SampleRaster& raster, const PngColourChunks* colour) {
    const std::size_t channels = static_cast<std::size_t>(raster.Channels());
    const bool hasColour = channels >= 3;
    // Both flags mean that something can be dropped, so opaque starts false for a raster without
    // alpha, and grey starts false for one that is grey already or has an RGB profile.
    bool opaque = raster.HasAlpha(), grey = hasColour && !ProfileIsRgb(colour);
    const std::uint16_t* samples = reinterpret_cast<const std::uint16_t*>(raster.Row(0));
    const std::size_t pixels = std::size_t{raster.Width()} * raster.Height();
    // Stops as soon as neither saving is possible. The reads of p[1] and p[2] stay inside the
    // pixel, as grey can only be true with three or more channels.
    for (std::size_t i = 0; i < pixels && (opaque || grey); ++i) {
        const std::uint16_t* p = samples + i * channels;
        opaque = opaque && p[channels - 1] == 65535;
        grey = grey && p[0] == p[1] && p[1] == p[2];
    }
    if (!opaque && !grey) return nullptr;
    const bool alpha = raster.HasAlpha() && !opaque;
    const bool outColour = hasColour && !grey;
    const PngColourType type = outColour ? (alpha ? kPngRgba : kPngRgb) : (alpha ? kPngGreyAlpha : kPngGrey);
    auto packed = std::make_unique<PackedRows>(raster.Width(), raster.Height(), PngLayout{type, 16, {}});
    // The samples kept, by their place in a pixel of the raster.
    std::vector<std::size_t> kept = outColour ? std::vector<std::size_t>{0, 1, 2} : std::vector<std::size_t>{0};
    // Alpha is the last sample. An RGBA raster that is grey but translucent keeps samples 0 and 3
    // and becomes grey with alpha.
    if (alpha) kept.push_back(channels - 1);
    for (std::uint32_t y = 0; y < raster.Height(); ++y) {
        const std::uint16_t* in = samples + std::size_t{y} * raster.Width() * channels;
        // PNG stores 16-bit samples high byte first, so the bytes are written one by one instead
        // of copied in the machine's order.
        std::uint8_t* out = packed->Writable(y);
        for (std::uint32_t x = 0; x < raster.Width(); ++x, in += channels)
            for (const std::size_t c : kept) {
                *out++ = static_cast<std::uint8_t>(in[c] >> 8);
                *out++ = static_cast<std::uint8_t>(in[c]);
            }
    }
    return packed;
}

}  // namespace

std::unique_ptr<PngRows> ReducedPngRows(const TPixmap& pixmap, const PngColourChunks* colour) {
    const auto width = static_cast<std::uint32_t>(pixmap.width), height = static_cast<std::uint32_t>(pixmap.height);
    ColourCounts colours;
    PixmapRgba rgba(pixmap);
    const PngLayout layout = ChooseLayout(rgba, width, height, colour, colours);
    if (layout.colourType == kPngRgba) return PngRowsByFormat(pixmap);  // RGBA as it is
    return PackRows(rgba, width, height, layout, colours);
}

std::unique_ptr<PngRows> ReducedPngRows(const SampleRaster& raster, const PngColourChunks* colour) {
    // RasterRgba keeps only the high byte of a 16-bit sample, so this test has to pass before it
    // may be used.
    if (FitsEightBits(raster)) {
        ColourCounts colours;
        RasterRgba rgba(raster);
        const PngLayout layout = ChooseLayout(rgba, raster.Width(), raster.Height(), colour, colours);
        // Grey below 8 bits that nothing reduces further stays as it is.
        if (layout.colourType == kPngGrey && raster.Channels() == 1 && layout.bitDepth >= raster.BitDepth())
            return PngRowsOfRaster(raster);
        return PackRows(rgba, raster.Width(), raster.Height(), layout, colours);
    }
    // Some sample needs more than 8 bits here, so only whole channels can go. A null result means
    // none can.
    std::unique_ptr<PngRows> fewer = FewerSixteenBitChannels(raster, colour);
    return fewer ? std::move(fewer) : PngRowsOfRaster(raster);
}

}  // namespace pngbleed
