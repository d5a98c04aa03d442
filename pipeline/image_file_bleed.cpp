/*
 * Takes one image file from load to result and builds the settings a plain command-line run uses.
 * BleedImageFile loads the source, bleeds it, and then lets the mode and the changed flag decide
 * whether anything is written. Write either copies the source's bytes or encodes the bled pixels
 * as a PNG. The stages object is told of each step just before or after it happens, on the calling
 * thread.
 */
#include "pipeline/image_file_bleed.h"

#include "bleed/bleed_choice.h"
#include "image/codecs/png/png_writer.h"
#include "image/pixmap_loader.h"
#include "image/stream_copy.h"

namespace pngbleed {

namespace {

constexpr int kCompressionLevel = 9;

SaveResult Write(const BledImage& output, const LoadResult& loaded, bool copy, const std::string& source,
                 const std::string& path, const FileBleedSettings& settings) {
    if (copy) {
        SaveResult copied;
        // An empty reason is the only sign of success here, so saved is derived from it.
        copied.reason = CopyFileReplacing(source, path);
        copied.saved = copied.reason.empty();
        return copied;
    }
    PngSaveOptions options;
    options.compression = settings.compression;
    options.level = kCompressionLevel;
    options.jobs = settings.imageJobs;
    // A borrowed pointer: loaded has to outlive the SavePng call below.
    options.colour = settings.keepColourChunks ? loaded.colour.get() : nullptr;
    // samples wins when both are set; without it image is dereferenced unchecked, so one of the
    // two must be there.
    return output.samples ? SavePng(*output.samples, path, options) : SavePng(*output.image, path, options);
}

}  // namespace

FileBleedSettings CommandLineFileSettings(const BleedSettings& bleed, std::uint64_t maxPixels) {
    FileBleedSettings settings;
    settings.mode = FileBleedMode::Save;
    settings.bleed = bleed;
    settings.load.maxPixels = maxPixels;
    settings.load.keepSampleDepth = true;
    settings.load.ownPngDecode = true;
    settings.copyUnchangedPng = true;
    settings.keepColourChunks = true;
    settings.compression = PngCompression::Default;
    settings.imageJobs = 1;
    return settings;
}

FileBleedResult BleedImageFile(const std::string& source, const std::string& output, const FileBleedSettings& settings,
                               FileBleedStages& stages) {
    FileBleedResult result;
    stages.Loading();
    result.load = LoadPixmapWithReason(source, settings.load);
    stages.Loaded(result.load);
    // outcome still holds its default, NotLoaded, and changed is false.
    if (!result.load.Loaded()) return result;
    const BledImage bled = BleedOrPassThrough(result.load, settings.bleed, settings.imageJobs);
    // Set before the mode is looked at, so it also holds for a check or a failed save.
    result.changed = bled.changed;
    if (settings.mode == FileBleedMode::Check) {
        result.outcome = bled.changed ? FileBleedOutcome::NotBled : FileBleedOutcome::BledAlready;
        return result;
    }
    if (settings.mode == FileBleedMode::InPlace && !bled.changed) {
        result.outcome = FileBleedOutcome::Unchanged;
        return result;
    }
    stages.Saving();
    // A copy is only as sound as its source: a file libpng read past damage
    // in is written anew from what decoded, with its valid colour chunks.
    const bool copyable = settings.copyUnchangedPng && result.load.fromPng && !bled.changed;
    const bool copy = copyable && !result.load.damaged;
    const SaveResult saved = Write(bled, result.load, copy, source, output, settings);
    if (!saved.saved) {
        result.outcome = FileBleedOutcome::NotSaved;
        result.saveProblem = saved.reason;
    } else {
        result.outcome = copy ? FileBleedOutcome::Copied : FileBleedOutcome::Saved;
        // For an unchanged but damaged PNG, copyable is true and copy false: the outcome is Saved
        // and this flag is set.
        result.encodedInsteadOfCopied = copyable && !copy;
    }
    return result;
}

}  // namespace pngbleed
