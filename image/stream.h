#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "image/stream_exceptions.h"

namespace pngbleed {

class TIO {
public:
    virtual ~TIO() = default;
};

// A byte stream. Reads past the end of the data deliver nothing and raise
// nothing: typed reads give 0 for missing bytes and ReadBytes reports the
// full count, leaving unfilled buffer bytes as they were. A read that
// delivers nothing before the end raises TStreamReadException; a write that
// stores nothing raises TStreamWriteException.
class TStream : public TIO {
public:
    // Up to count bytes; 0 at end of data or on a read error.
    virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
    // Up to count bytes; 0 when nothing could be stored.
    virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
    // Offset from the start of the data, or -1 for a stream without position.
    virtual std::int32_t Pos() = 0;
    virtual std::int32_t Size() = 0;
    virtual std::int32_t Seek(std::int32_t offset) = 0;
    virtual bool Eof() { return Pos() == Size(); }
    // Pushes buffered bytes out; raises TStreamWriteException when they cannot be stored.
    virtual std::int32_t Flush() = 0;
    // Finishes the stream (for a written file: flushes and keeps it).
    virtual std::int32_t Close() = 0;
    // Abandons an unfinished write. A stream that replaces a file drops the
    // new data and leaves the old file as it was; others simply close.
    virtual void Discard() { Close(); }
    // Why the last write stored nothing, in the system's words; empty when
    // the stream cannot tell.
    virtual std::string WriteFailureMessage() { return ""; }

    std::int32_t ReadBytes(void* buffer, std::int32_t count);
    std::int32_t SkipBytes(std::int32_t count);
    std::uint8_t ReadByte();
    std::uint16_t ReadShort();
    std::int32_t ReadInt();
    std::int32_t WriteBytes(const void* buffer, std::int32_t count);
};

using StreamRef = std::shared_ptr<TStream>;

// What OpenForReading and OpenForWriting accept: a path (or proto::rest)
// text, or a stream object.
using StreamUrl = std::variant<std::string, StreamRef>;

}  // namespace pngbleed
