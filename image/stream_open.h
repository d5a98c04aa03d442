#pragma once

#include <memory>
#include <string>

#include "image/stream.h"

namespace pngbleed {

// Serves urls of the form proto::rest for the protos it claims (and urls
// that are neither a stream nor non-empty text). None is registered by the
// tool itself.
class TStreamFactory {
public:
    virtual ~TStreamFactory() = default;
    // True for the lower-cased protos this factory serves.
    virtual bool Serves(const std::string& proto) const = 0;
    virtual StreamRef CreateStream(const StreamUrl& url, const std::string& proto, const std::string& rest,
                                   bool readable, bool writeable) = 0;
};

// Adds a factory behind those already registered; the caller keeps it alive
// until UnregisterStreamFactory.
void RegisterStreamFactory(TStreamFactory* factory);
void UnregisterStreamFactory(TStreamFactory* factory);

// A stream object is wrapped in a TStreamStream, whose Close leaves it open.
// Text of the form proto::rest whose proto a registered factory serves goes
// to the factories; every other text is a file path, opened for reading, so
// a file named "a::b.png" is a file. Gives none when nothing opens.
// On this host a backslash is an ordinary character of a file name, so a
// path is used exactly as given.
StreamRef OpenForReading(const StreamUrl& url);

// As OpenForReading, but a file path is created or replaced: the new bytes
// reach the path only when the stream is closed after a complete write.
StreamRef OpenForWriting(const StreamUrl& url);

}  // namespace pngbleed
