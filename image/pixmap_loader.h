#pragma once

#include <string>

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
    // a TStreamException raised here counts as none.
    virtual PixmapRef LoadPixmap(TStream& stream) = 0;

    TPixmapLoader* _succ = nullptr;
};

// The reader tried first, or none while the registry is empty.
TPixmapLoader* FirstPixmapLoader();

// Opens path once and offers the stream to every registered reader in turn,
// rewound to its start before each, until one gives a pixmap. Gives none
// when the path cannot be opened or no reader accepts it. Exceptions other
// than stream exceptions reach the caller.
PixmapRef LoadPixmapFromPath(const StreamUrl& path);

}  // namespace pngbleed
