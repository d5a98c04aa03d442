#include "app/entry_pipeline.h"

#include "app/colour_bleed.h"
#include "app/ring_bleed.h"
#include "host/path_text.h"
#include "image/codecs/png_writer.h"
#include "image/pixmap_loader.h"

namespace pngbleed {

namespace {

constexpr int kCompressionLevel = 9;

}  // namespace

bool IsAcceptedEntry(const std::string& name) {
    if (name == "." || name == "..") return false;
    return AsciiLowerCase(FileExtension(name)) == "png";
}

EntryResult ProcessEntry(const std::string& name, const std::string& sourcePath, const std::string& savePath,
                         const LineSink& print, int rings) {
    EntryResult result;
    print("Loading.... " + name);
    PixmapRef loaded = LoadPixmapFromPath(sourcePath);
    if (!loaded) {
        print("Error loading image..." + name);
        return result;
    }
    result.loaded = true;
    print("Processing...");
    PixmapRef output = rings == 1 ? BleedPixmap(*loaded) : BleedPixmapRings(*loaded, rings);
    loaded.reset();  // only the output is needed from here on
    print("Saving.... " + name);
    result.saved = SavePixmapToPNG(*output, savePath, kCompressionLevel) == 1;
    return result;
}

}  // namespace pngbleed
