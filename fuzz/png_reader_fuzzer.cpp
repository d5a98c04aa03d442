#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "image/codecs/png/png_reader.h"
#include "image/codecs/png/png_writer.h"

namespace pngbleed::fuzz {

namespace {

// Writing takes long for large images and adds nothing the small ones miss.
constexpr std::int64_t kLargestRewrittenPixels = kLargestRoundTripPixels;
// The smallest mode's reduction and densest level cost more a pixel.
constexpr std::int64_t kLargestReducedPixels = 2048;

}  // namespace

int FuzzPngReader(const std::uint8_t* data, std::size_t size) {
    TPixmapLoaderPNG reader;
    auto stream = MemoryStreamOf(data, size);
    const LoadResult notes = FuzzLoad("png_reader", reader, *stream);
    const PixmapRef& pixmap = notes.pixmap;
    PNGBLEED_FUZZ_CHECK("png_reader", notes.recognised || !pixmap);
    if (!pixmap) return 0;
    CheckLoadedPixmap("png_reader", *pixmap);
    const std::int32_t f = pixmap->format;
    PNGBLEED_FUZZ_CHECK("png_reader", f == FORMAT_I8 || f == FORMAT_RGB888 || f == FORMAT_RGBA8888);
    PNGBLEED_FUZZ_CHECK("png_reader", notes.fromPng && notes.problem == LoadProblem::None);
    const int depth = notes.sourceBitDepth;
    PNGBLEED_FUZZ_CHECK("png_reader", depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16);
    if (notes.colour && notes.colour->iccProfile)
        PNGBLEED_FUZZ_CHECK("png_reader", notes.colour->iccProfile->profile.size() <= kLargestIccProfile);

    // The chunks go back out with the image; libpng may drop some, never the image.
    const bool rewrite = std::int64_t{pixmap->width} * pixmap->height <= kLargestRewrittenPixels;
    PngSaveOptions options;
    options.level = 1;
    options.colour = notes.colour.get();
    if (rewrite) {
        auto saved = std::make_shared<TMemoryStream>();
        PNGBLEED_FUZZ_CHECK("png_reader", SavePng(*pixmap, StreamRef(saved), options).saved);
    }

    // The same data read at its own sample depth: the same image, as a raster
    // for 16-bit and grey files, which goes back out at that depth.
    const LoadResult own = FuzzLoad("png_reader", reader, *MemoryStreamOf(data, size), true);
    PNGBLEED_FUZZ_CHECK("png_reader", own.Loaded());
    if (own.pixmap) {
        PNGBLEED_FUZZ_CHECK("png_reader", own.pixmap->format == f);
        return 0;
    }
    const SampleRaster& raster = *own.samples;
    PNGBLEED_FUZZ_CHECK("png_reader", raster.Width() == static_cast<std::uint32_t>(pixmap->width));
    PNGBLEED_FUZZ_CHECK("png_reader", raster.Height() == static_cast<std::uint32_t>(pixmap->height));
    PNGBLEED_FUZZ_CHECK("png_reader", raster.HasAlpha() == (f == FORMAT_RGBA8888));
    PNGBLEED_FUZZ_CHECK("png_reader", raster.BitDepth() == 16 || raster.Channels() <= 2);
    if (rewrite) {
        auto saved = std::make_shared<TMemoryStream>();
        PNGBLEED_FUZZ_CHECK("png_reader", SavePng(raster, StreamRef(saved), options).saved);
    }
    if (std::int64_t{pixmap->width} * pixmap->height <= kLargestReducedPixels) {
        auto saved = std::make_shared<TMemoryStream>();
        options.compression = PngCompression::Smallest;
        PNGBLEED_FUZZ_CHECK("png_reader", SavePng(raster, StreamRef(saved), options).saved);
    }
    return 0;
}

}  // namespace pngbleed::fuzz
