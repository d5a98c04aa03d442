#include "image/pixmap_loader.h"

#include "image/file_stream.h"
#include "image/stream_open.h"

namespace pngbleed {

namespace {

// The registry is one process-wide list by design: a reader links itself in when constructed.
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

void TPixmapLoader::LoadPixels(TStream& stream, const LoadOptions&, LoadResult& result) {
    result.pixmap = LoadPixmap(stream);
}

PixmapRef TPixmapLoader::PixmapWithDefaultOptions(TStream& stream) {
    LoadResult result;
    LoadPixels(stream, LoadOptions{}, result);
    return result.pixmap;
}

TPixmapLoader* FirstPixmapLoader() { return gFirstLoader; }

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
    LoadResult kept;
    for (TPixmapLoader* loader = gFirstLoader; loader; loader = loader->_succ) {
        LoadResult attempt;
        stream->Seek(start);
        try {
            loader->LoadPixels(*stream, options, attempt);
        } catch (const TStreamException& failure) {
            // A stream failure inside a reader is that reader's refusal:
            // the file could not be read, whatever its content.
            attempt.pixmap = nullptr;
            attempt.samples = nullptr;
            attempt.Refuse(LoadProblem::CannotOpen, failure.ToString());
        }
        if (attempt.Loaded()) return attempt;
        if (attempt.recognised && !kept.recognised) kept = std::move(attempt);
    }
    // A reader that knew the data but said nothing more found it broken.
    if (!kept.recognised)
        kept.problem = LoadProblem::NotAnImage;
    else if (kept.problem == LoadProblem::None)
        kept.problem = LoadProblem::Damaged;
    return kept;
}

}  // namespace pngbleed
