#include "bleed/colour_bleed.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "image/codecs/image_readers.h"
#include "image/codecs/png/png_writer.h"
#include "image/pixmap_loader.h"

namespace pngbleed::fuzz {

namespace {

// Bleeding and saving at level 9 is slow for large pixmaps, and those add no
// paths the small ones do not take. A pixmap without pixels may still have two
// billion rows, which the bleed walks one by one.
constexpr std::int64_t kLargestPipelinePixels = kLargestRoundTripPixels;
constexpr std::int32_t kLongestPipelineSide = 1 << 20;

}  // namespace

int FuzzRegistry(const std::uint8_t* data, std::size_t size) {
    RegisterImageReaders();
    // Non-stream exceptions leave LoadPixmapWithReason and would end the tool:
    // here they end the run as a crash.
    const LoadResult loaded = LoadPixmapWithReason(StreamRef(MemoryStreamOf(data, size)), FuzzLoadOptions());
    PNGBLEED_FUZZ_CHECK("registry", (loaded.pixmap != nullptr) == (loaded.problem == LoadProblem::None));
    PNGBLEED_FUZZ_CHECK("registry", !DescribeLoadProblem(loaded).empty() || loaded.pixmap);
    if (loaded.problem == LoadProblem::TooLarge)
        PNGBLEED_FUZZ_CHECK("registry", DescribeLoadProblem(loaded).ends_with(" above the limit of " + std::to_string(kLargestFuzzPixels)));
    const PixmapRef& pixmap = loaded.pixmap;
    if (!pixmap) return 0;
    CheckLoadedPixmap("registry", *pixmap);
    if (std::int64_t{pixmap->width} * pixmap->height > kLargestPipelinePixels) return 0;
    if (pixmap->width > kLongestPipelineSide || pixmap->height > kLongestPipelineSide) return 0;

    PixmapRef bled = BleedPixmap(*pixmap);
    PNGBLEED_FUZZ_CHECK("registry", bled && bled->width == pixmap->width && bled->height == pixmap->height);
    auto saved = std::make_shared<TMemoryStream>();
    PngSaveOptions options;
    options.colour = loaded.colour.get();
    const SaveResult result = SavePng(*bled, StreamRef(saved), options);
    // libpng refuses an image without pixels, and nothing may reach the stream then.
    const bool empty = bled->width == 0 || bled->height == 0;
    PNGBLEED_FUZZ_CHECK("registry", result.saved == !empty);
    PNGBLEED_FUZZ_CHECK("registry", empty == saved->Bytes().empty());
    return 0;
}

}  // namespace pngbleed::fuzz
