#pragma once

#include "image/load_result.h"
#include "image/pixmap.h"
#include "image/stream.h"

namespace pngbleed {

// Base of the image readers. Constructing a reader puts it at the head of
// the process-wide registry, so the reader constructed last is tried first;
// destroying it takes it out again.
class TPixmapLoader {
public:
    TPixmapLoader();
    virtual ~TPixmapLoader();
    TPixmapLoader(const TPixmapLoader&) = delete;
    TPixmapLoader& operator=(const TPixmapLoader&) = delete;

    // A new pixmap when the data at the stream's position is in this reader's
    // format, none otherwise. May leave the stream anywhere, never closes it;
    // a TStreamException raised here counts as none. Prints nothing.
    virtual PixmapRef LoadPixmap(TStream& stream) = 0;
    // LoadPixmap with what the load asks for: fills result, a fresh one, with
    // the image or why there is none (the readers override it; a reader that
    // does not gives LoadPixmap's pixmap). Gives no image on a way out by
    // exception.
    virtual void LoadPixels(TStream& stream, const LoadOptions& options, LoadResult& result);

    TPixmapLoader* _succ = nullptr;

protected:
    // LoadPixmap of a reader that overrides LoadPixels: the pixmap it gives
    // with the default options.
    PixmapRef PixmapWithDefaultOptions(TStream& stream);
};

// The reader tried first, or none while the registry is empty.
TPixmapLoader* FirstPixmapLoader();

// Opens path once and offers the stream to every registered reader in turn,
// rewound to its start before each, until one gives a pixmap. Gives none
// when the path cannot be opened or no reader accepts it. Exceptions other
// than stream exceptions reach the caller.
PixmapRef LoadPixmapFromPath(const StreamUrl& path);

// LoadPixmapFromPath with the reason of a failure. The reason is that of the
// reader whose signature matched the data, not of the last one tried;
// NotAnImage when no reader recognised it.
LoadResult LoadPixmapWithReason(const StreamUrl& path, const LoadOptions& options = {});

}  // namespace pngbleed
