#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "image/codecs/png_reader.h"
#include "image/codecs/png_writer.h"
#include "image/load_notes.h"

namespace pngbleed::fuzz {

namespace {

// Writing takes long for large images and adds nothing the small ones miss.
constexpr std::int64_t kLargestRewrittenPixels = kLargestRoundTripPixels;

}  // namespace

int FuzzPngReader(const std::uint8_t* data, std::size_t size) {
    UseFuzzLimits();
    TPixmapLoaderPNG reader;
    auto stream = MemoryStreamOf(data, size);
    // With notes, as a load through the registry, so the colour chunks are read.
    LoadNotes notes;
    PixmapRef pixmap;
    {
        LoadNotesScope scope(notes);
        pixmap = reader.LoadPixmap(*stream);
    }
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
    if (std::int64_t{pixmap->width} * pixmap->height <= kLargestRewrittenPixels) {
        auto saved = std::make_shared<TMemoryStream>();
        PngSaveOptions options;
        options.level = 1;
        options.colour = notes.colour.get();
        const SaveResult result = SavePng(*pixmap, StreamRef(saved), options);
        PNGBLEED_FUZZ_CHECK("png_reader", result.saved);
    }
    return 0;
}

}  // namespace pngbleed::fuzz
