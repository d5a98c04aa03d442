// Writes the benchmark image sets: RGBA sprites of three sizes, opaque RGB
// scenes, palette sprites with tRNS, small flat-colour icons (every third a
// palette image), one sprite-sheet atlas and sheets of growing sides, all
// from fixed seeds, so every machine benchmarks the same bytes.
//
// Usage: bench_corpus OUTDIR [--count N] [SET...]
//   SET is one of small, medium, large, rgb, pal, icons, atlas, sheets (default: all of them);
//   --count N caps the number of images per set (for quick runs).

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/sprites.h"

namespace {

using namespace pngbleed::bench;

// Selects the generator and the PNG colour type in WriteSet. Atlas images are stored as RGBA like
// Rgba ones, while an Icon may become RGBA or palette.
enum class TKind { Rgba, Rgb, Palette, Icon, Atlas };

// Icons are 16 to 64 pixels square, the side drawn from the image's seed.
constexpr int kSmallestIcon = 16, kLargestIcon = 64;

// An atlas is a grid of sprites of this side, each with its own transparent margin.
constexpr int kAtlasSpriteSide = 128;

struct TSet {
    const char* name;
    int count;
    int side;
    TKind kind;
    std::uint64_t seed;
    int sideStep = 0;  // image i is side + i * sideStep pixels square
};

// The Atlas sides are multiples of kAtlasSpriteSide, so the sprite grid fills the image with no
// empty strip. The sheets run from 512 to 512 + 6 * 256 = 2048 pixels, which is 4 to 16 sprites in
// a row.
constexpr TSet kSets[] = {
    {"small", 400, 128, TKind::Rgba, 0x5A11ull},
    {"medium", 60, 512, TKind::Rgba, 0x3ED1ull},
    {"large", 4, 2048, TKind::Rgba, 0x1A26ull},
    {"rgb", 60, 512, TKind::Rgb, 0x0763ull},
    {"pal", 60, 512, TKind::Palette, 0x0BA1ull},
    {"icons", 300, kSmallestIcon, TKind::Icon, 0x1C0Eull},
    {"atlas", 1, 4096, TKind::Atlas, 0xA71Aull},
    // Filtered data from 1 to 16 MiB, across the segmented encode's threshold.
    {"sheets", 7, 512, TKind::Atlas, 0x54EEull, 256},
};

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A view of pixels owned by the caller, which must stay alive until WritePng returns. Rows are
// packed without padding, and bytesPerPixel has to agree with colourType. The palette and alpha
// pointers are set together for palette images and stay null otherwise.
struct TPngImage {
    int width = 0, height = 0, colourType = 0, bytesPerPixel = 0;
    const std::uint8_t* pixels = nullptr;
    const std::vector<std::uint8_t>* palette = nullptr;
    const std::vector<std::uint8_t>* alpha = nullptr;
};

// libpng island: everything it needs is set up before setjmp; the row table
// is a plain buffer the caller owns.
bool WritePngFile(std::FILE* file, const TPngImage& image, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_color colours[256];
    // A libpng error in the calls below jumps back here, past any destructors, which is why the
    // structs are freed by hand. Neither png nor info is changed after this point, so both still
    // hold usable values then.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 image.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.palette) {
        // Reads 256 entries of three bytes, so the palette must hold 768 bytes whatever number of
        // colours the image uses. Entry 2, for example, comes from bytes 6, 7 and 8.
        for (int i = 0; i < 256; ++i) {
            colours[i].red = (*image.palette)[i * 3];
            colours[i].green = (*image.palette)[i * 3 + 1];
            colours[i].blue = (*image.palette)[i * 3 + 2];
        }
        png_set_PLTE(png, info, colours, 256);
        // The alpha table may be shorter than the palette; PNG treats the entries past its end as
        // opaque.
        png_set_tRNS(png, info, image.alpha->data(), static_cast<int>(image.alpha->size()), nullptr);
    }
    for (int y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.pixels + static_cast<std::size_t>(y) * image.width * image.bytesPerPixel);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// side × side RGBA, (side / kAtlasSpriteSide)² sprites in rows.
std::vector<std::uint8_t> MakeAtlas(int side, std::uint64_t seed) {
    const int perRow = side / kAtlasSpriteSide;
    const auto rowBytes = static_cast<std::size_t>(side) * 4;
    std::vector<std::uint8_t> atlas(rowBytes * side);
    const std::size_t spriteRowBytes = kAtlasSpriteSide * 4;
    // Cells are numbered row by row. With a side of 512 there are 4 sprites in a row, so cell 6 is
    // in column 2 of row 1: it starts 2 * 512 = 1024 bytes from the left and 128 pixel rows down.
    // Its rows are copied one at a time because the atlas row is longer than the sprite's.
    for (int cell = 0; cell < perRow * perRow; ++cell) {
        const std::vector<std::uint8_t> sprite =
            MakeSprite(kAtlasSpriteSide, kAtlasSpriteSide, seed * 1000003ull + static_cast<std::uint64_t>(cell));
        const std::size_t left = static_cast<std::size_t>(cell % perRow) * spriteRowBytes;
        const std::size_t top = static_cast<std::size_t>(cell / perRow) * kAtlasSpriteSide;
        for (int y = 0; y < kAtlasSpriteSide; ++y)
            std::copy_n(sprite.data() + y * spriteRowBytes, spriteRowBytes, atlas.data() + (top + y) * rowBytes + left);
    }
    return atlas;
}

// The row table is created here so that its destructor lies outside the function that calls
// setjmp. The flush brings out errors in writing the last buffered bytes, which the file closer
// would drop.
bool WritePng(const std::filesystem::path& path, const TPngImage& image) {
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    return WritePngFile(file.get(), image, rows.data()) && std::fflush(file.get()) == 0;
}

// Writes the first count images of a set into its folder, creating the folder if needed. It stops
// at the first image that cannot be written, leaving the earlier ones in place.
bool WriteSet(const std::filesystem::path& folder, const TSet& set, int count) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s_%03d.png", set.name, i);
        // Depends on the set and the index but not on count, so a capped run writes the same bytes
        // as the start of a full run. The large factor keeps the seeds of different sets apart.
        const std::uint64_t seed = set.seed * 1000003ull + static_cast<std::uint64_t>(i);
        const int side = set.side + i * set.sideStep;
        // Only borrows the buffers made in the cases below, so each case calls WritePng before its
        // own buffers go out of scope.
        TPngImage image;
        image.width = image.height = side;
        bool written = false;
        switch (set.kind) {
        case TKind::Rgba: {
            const std::vector<std::uint8_t> pixels = MakeSprite(side, side, seed);
            image.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
            image.bytesPerPixel = 4;
            image.pixels = pixels.data();
            written = WritePng(folder / name, image);
            break;
        }
        case TKind::Atlas: {
            const std::vector<std::uint8_t> pixels = MakeAtlas(side, seed);
            image.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
            image.bytesPerPixel = 4;
            image.pixels = pixels.data();
            written = WritePng(folder / name, image);
            break;
        }
        case TKind::Rgb: {
            const std::vector<std::uint8_t> pixels = MakeOpaqueScene(side, side, seed);
            image.colourType = PNG_COLOR_TYPE_RGB;
            image.bytesPerPixel = 3;
            image.pixels = pixels.data();
            written = WritePng(folder / name, image);
            break;
        }
        case TKind::Palette: {
            const TPaletteImage sprite = MakePaletteSprite(side, side, seed);
            image.colourType = PNG_COLOR_TYPE_PALETTE;
            image.bytesPerPixel = 1;
            image.pixels = sprite.indices.data();
            image.palette = &sprite.palette;
            image.alpha = &sprite.alpha;
            written = WritePng(folder / name, image);
            break;
        }
        case TKind::Icon: {
            // Replaces the set's side with one of 64 - 16 + 1 = 49 possible sides. The image's own
            // seed decides it, so the size is the same on each run.
            image.width = image.height =
                kSmallestIcon + static_cast<int>(TRandom(seed).Below(kLargestIcon - kSmallestIcon + 1));
            const std::vector<std::uint8_t> pixels = MakeFlatIcon(image.width, seed);
            TPaletteImage palette;
            // Tries a palette for images 2, 5, 8 and so on; if the conversion returns false, the
            // icon is written as RGBA instead. The palette is declared outside the branch because
            // image points into it until the write.
            if (i % 3 == 2 && ToPaletteImage(pixels, palette)) {
                image.colourType = PNG_COLOR_TYPE_PALETTE;
                image.bytesPerPixel = 1;
                image.pixels = palette.indices.data();
                image.palette = &palette.palette;
                image.alpha = &palette.alpha;
            } else {
                image.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
                image.bytesPerPixel = 4;
                image.pixels = pixels.data();
            }
            written = WritePng(folder / name, image);
            break;
        }
        }
        if (!written) {
            std::fprintf(stderr, "bench_corpus: cannot write %s\n", (folder / name).c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_corpus OUTDIR [--count N] [SET...]\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // Negative means no cap, which keeps --count 0 usable: it creates the set folders but writes
    // no images.
    int cap = -1;
    std::vector<const TSet*> chosen;
    for (int i = 2; i < argc; ++i) {
        // A --count with no value after it falls through to the set lookup and is rejected as an
        // unknown set.
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            cap = std::atoi(argv[++i]);
            continue;
        }
        const TSet* found = nullptr;
        for (const TSet& set : kSets)
            if (std::strcmp(set.name, argv[i]) == 0) found = &set;
        // The arguments are checked in full before the first set is written, so a misspelt name
        // leaves the output folder untouched.
        if (!found) {
            std::fprintf(stderr, "bench_corpus: unknown set %s\n", argv[i]);
            return 2;
        }
        chosen.push_back(found);
    }
    if (chosen.empty())
        for (const TSet& set : kSets) chosen.push_back(&set);
    for (const TSet* set : chosen) {
        // The cap can only lower a set's own count: with --count 10, small drops from 400 images
        // to 10 while large keeps its 4.
        const int count = cap >= 0 && cap < set->count ? cap : set->count;
        if (!WriteSet(out / set->name, *set, count)) return 1;
        if (set->kind == TKind::Icon)
            std::printf("%s: %d images of %d x %d to %d x %d\n", set->name, count, kSmallestIcon, kSmallestIcon,
                        kLargestIcon, kLargestIcon);
        else if (set->sideStep == 0)
            std::printf("%s: %d images of %d x %d\n", set->name, count, set->side, set->side);
        else
            std::printf("%s: %d images of %d x %d and up, by %d\n", set->name, count, set->side, set->side,
                        set->sideStep);
    }
    return 0;
}
