#include "app/entry_pipeline.h"

#include "app/colour_bleed.h"
#include "app/ring_bleed.h"
#include "host/heap_tuning.h"
#include "host/path_text.h"
#include "image/codecs/png_segmented_writer.h"
#include "image/codecs/png_writer.h"
#include "image/pixmap_loader.h"

namespace pngbleed {

namespace {

constexpr int kCompressionLevel = 9;

// Formats without alpha read as opaque everywhere, so the bleed gives back
// exactly the pixels it was given.
bool HasAlphaChannel(std::int32_t format) {
    return format != FORMAT_I8 && format != FORMAT_RGB888 && format != FORMAT_BGR888;
}

}  // namespace

bool IsAcceptedEntry(const std::string& name) {
    if (name == "." || name == "..") return false;
    return AsciiLowerCase(FileExtension(name)) == "png";
}

EntryResult ProcessEntry(const std::string& name, const std::string& sourcePath, const std::string& savePath,
                         const LineSink& print, int rings, int segmentJobs) {
    EntryResult result;
    print("Loading.... " + name);
    PixmapRef loaded = LoadPixmapFromPath(sourcePath);
    if (!loaded) {
        print("Error loading image..." + name);
        return result;
    }
    result.loaded = true;
    TuneHeapForImage(static_cast<std::size_t>(loaded->pitch) * static_cast<std::size_t>(loaded->height));
    print("Processing...");
    PixmapRef output = HasAlphaChannel(loaded->format) ? BleedPixmapWith(std::move(loaded), RingPass(rings)) : loaded;
    print("Saving.... " + name);
    // Command line only: a large image is deflated in segments on the jobs' threads.
    if (segmentJobs > 0 && WantsSegmentedEncode(*output))
        result.saved = SavePixmapToPNGSegmented(*output, savePath, kCompressionLevel, segmentJobs) == 1;
    else
        result.saved = SavePixmapToPNG(*output, savePath, kCompressionLevel) == 1;
    return result;
}

}  // namespace pngbleed
