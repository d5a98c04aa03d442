#pragma once

#include <cstdint>
#include <string>

#include "bleed/bleed_settings.h"
#include "image/codecs/png/png_save_options.h"
#include "image/load_result.h"

namespace pngbleed {

// The road of one image file: load it, bleed it (or pass an image without
// alpha through), then write it, replace it or only tell whether it is bled
// already. The program's walk and the library's file call both take it.
enum class FileBleedMode {
    Save,     // always write the output
    InPlace,  // write the output (the source itself) only when the bleed changes the pixels
    Check,    // write nothing; tell whether the source is bled already
};

struct FileBleedSettings {
    FileBleedMode mode = FileBleedMode::Save;
    // The threshold is given for 8-bit samples (0 to 255), 257 times as
    // much for an image bled at 16 bits.
    BleedSettings bleed;
    // The load's pixel limit, and its keepSampleDepth: a PNG source of
    // 16-bit samples or of grey is bled and written at its own depth (grey
    // with a tRNS key as grey with alpha); without it every image is bled
    // and written with 8-bit samples, as the interactive tool does.
    LoadOptions load;
    // A PNG source whose pixels the bleed leaves as they are is copied byte
    // for byte instead of being encoded again, unless libpng read past damage
    // in it.
    bool copyUnchangedPng = false;
    // An encoded PNG keeps the colour chunks (gAMA, cHRM, sRGB, iCCP, pHYs)
    // of a PNG source.
    bool keepColourChunks = false;
    // How an image is encoded (Libpng: the interactive tool's files), and
    // the threads one image's bleed and encode may use, the calling one
    // among them (1: it alone). The pixels and the file are the same for
    // every count.
    PngCompression compression = PngCompression::Libpng;
    int imageJobs = 1;
};

// The settings of a file bled as the command line bleeds it when no option
// says otherwise (`pngbleed --rings N --alpha-threshold T --max-pixels M
// SOURCE OUTPUT`): saved at its own sample depth, an unchanged PNG copied,
// the colour chunks kept, the default compression on the calling thread
// alone, which gives the same file as any number of jobs. The command line
// changes what its other options ask; the library's file call takes it as
// it is.
FileBleedSettings CommandLineFileSettings(const BleedSettings& bleed, std::uint64_t maxPixels);

enum class FileBleedOutcome { NotLoaded, Saved, Copied, NotSaved, Unchanged, BledAlready, NotBled };

// The stages of the road, for a caller that reports them or tunes memory.
class FileBleedStages {
public:
    virtual ~FileBleedStages() = default;
    virtual void Loading() {}
    // The load's pixmap, or the reason why there is none.
    virtual void Loaded(const LoadResult&) {}
    // The image goes to its output: encoded, or copied.
    virtual void Saving() {}
};

struct FileBleedResult {
    FileBleedOutcome outcome = FileBleedOutcome::NotLoaded;
    // The bleed changed a pixel of the loaded image.
    bool changed = false;
    // The load's reason, warnings, source depth and chunks; its pixmap or
    // raster is released before the result is given.
    LoadResult load;
    // NotSaved: why, as the system or libpng says it.
    std::string saveProblem;
    // Saved: the source would have been copied, but libpng read it past
    // damage, so it was encoded anew from what decoded instead.
    bool encodedInsteadOfCopied = false;
};

// Everything held for the image is released before it returns. A stream
// write that stores nothing (a full disk) leaves as TStreamWriteException,
// with any file the output replaces intact; memory running out leaves as
// std::bad_alloc.
FileBleedResult BleedImageFile(const std::string& source, const std::string& output, const FileBleedSettings& settings,
                               FileBleedStages& stages);

}  // namespace pngbleed
