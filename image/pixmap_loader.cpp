#include "image/pixmap_loader.h"

#include "image/file_stream.h"
#include "image/image_limits.h"
#include "image/stream_open.h"

namespace pngbleed {

namespace {

TPixmapLoader* gFirstLoader = nullptr;

// Closes the load's stream on every way out, exceptions included.
class StreamCloser {
public:
    explicit StreamCloser(TStream& stream) : _stream(stream) {}
    ~StreamCloser() {
        try {
            _stream.Close();
        } catch (const TStreamException&) {
            // A read stream has nothing to lose on close.
        }
    }
    StreamCloser(const StreamCloser&) = delete;
    StreamCloser& operator=(const StreamCloser&) = delete;

private:
    TStream& _stream;
};

}  // namespace

TPixmapLoader::TPixmapLoader() : _succ(gFirstLoader) { gFirstLoader = this; }

TPixmapLoader::~TPixmapLoader() {
    for (TPixmapLoader** link = &gFirstLoader; *link; link = &(*link)->_succ) {
        if (*link == this) {
            *link = _succ;
            break;
        }
    }
}

LoadedPixels TPixmapLoader::LoadPixels(TStream& stream, const LoadOptions&) { return {LoadPixmap(stream), nullptr}; }

TPixmapLoader* FirstPixmapLoader() { return gFirstLoader; }

std::size_t LoadResult::ImageBytes() const {
    if (samples) return samples->Bytes();
    if (pixmap) return static_cast<std::size_t>(pixmap->pitch) * static_cast<std::size_t>(pixmap->height);
    return 0;
}

PixmapRef LoadPixmapFromPath(const StreamUrl& path) { return LoadPixmapWithReason(path).pixmap; }

namespace {

void DescribeOpenFailure(const StreamUrl& path, LoadResult& result) {
    result.problem = LoadProblem::CannotOpen;
    const auto* text = std::get_if<std::string>(&path);
    if (!text) {
        result.detail = "no stream";
        return;
    }
    const FileReadRefusal refusal = WhyFileCannotBeRead(*text);
    if (refusal.isFolder) result.problem = LoadProblem::IsFolder;
    result.detail = refusal.message;
}

LoadResult Refused(LoadNotes&& notes) {
    LoadResult result;
    result.problem = notes.problem;
    result.detail = std::move(notes.detail);
    result.width = notes.width;
    result.height = notes.height;
    result.warnings = std::move(notes.warnings);
    return result;
}

LoadResult Loaded(LoadedPixels&& pixels, LoadNotes&& notes) {
    LoadResult result;
    result.pixmap = std::move(pixels.pixmap);
    result.samples = std::move(pixels.samples);
    result.warnings = std::move(notes.warnings);
    result.fromPng = notes.fromPng;
    result.sourceBitDepth = notes.sourceBitDepth;
    result.colour = std::move(notes.colour);
    result.damaged = notes.damaged;
    return result;
}

}  // namespace

LoadResult LoadPixmapWithReason(const StreamUrl& path, const LoadOptions& options) {
    StreamRef stream = OpenForReading(path);
    if (!stream) {
        LoadResult result;
        DescribeOpenFailure(path, result);
        return result;
    }
    StreamCloser closer(*stream);
    const std::int32_t start = stream->Pos();
    if (start == -1) {
        LoadResult result;
        result.problem = LoadProblem::CannotOpen;
        result.detail = "stream has no position";
        return result;
    }
    // The refusal of the first reader that recognised the data.
    LoadNotes kept;
    for (TPixmapLoader* loader = gFirstLoader; loader; loader = loader->_succ) {
        LoadNotes notes;
        LoadedPixels pixels;
        {
            LoadNotesScope scope(notes);
            stream->Seek(start);
            try {
                pixels = loader->LoadPixels(*stream, options);
            } catch (const TStreamException& failure) {
                // A stream failure inside a reader is that reader's refusal:
                // the file could not be read, whatever its content.
                NoteRefusal(LoadProblem::CannotOpen, failure.ToString());
            }
        }
        if (pixels) return Loaded(std::move(pixels), std::move(notes));
        if (notes.recognised && !kept.recognised) kept = std::move(notes);
    }
    // A reader that knew the data but said nothing more found it broken.
    if (!kept.recognised)
        kept.problem = LoadProblem::NotAnImage;
    else if (kept.problem == LoadProblem::None)
        kept.problem = LoadProblem::Damaged;
    return Refused(std::move(kept));
}

std::string DescribeLoadProblem(const LoadResult& result) {
    switch (result.problem) {
    case LoadProblem::None: return "";
    case LoadProblem::CannotOpen: return "cannot open: " + result.detail;
    case LoadProblem::IsFolder: return "is a folder";
    case LoadProblem::NotAnImage: return "not a PNG, TGA, JPEG or BMP image";
    case LoadProblem::Damaged: return result.detail.empty() ? "damaged" : "damaged: " + result.detail;
    case LoadProblem::Unsupported: return "unsupported: " + result.detail;
    case LoadProblem::TooLarge:
        return "too large: " + std::to_string(result.width) + " \u00d7 " + std::to_string(result.height) +
               " pixels, above the limit of " + std::to_string(MaxPixels());
    }
    return "";
}

}  // namespace pngbleed
