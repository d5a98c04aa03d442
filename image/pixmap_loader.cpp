#include "image/pixmap_loader.h"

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

TPixmapLoader* FirstPixmapLoader() { return gFirstLoader; }

PixmapRef LoadPixmapFromPath(const StreamUrl& path) {
    StreamRef stream = OpenForReading(path);
    if (!stream) return nullptr;
    StreamCloser closer(*stream);
    const std::int32_t start = stream->Pos();
    if (start == -1) return nullptr;
    for (TPixmapLoader* loader = gFirstLoader; loader; loader = loader->_succ) {
        stream->Seek(start);
        try {
            if (PixmapRef pixmap = loader->LoadPixmap(*stream)) return pixmap;
        } catch (const TStreamException&) {
            // A stream failure inside a reader is that reader's refusal.
        }
    }
    return nullptr;
}

}  // namespace pngbleed
