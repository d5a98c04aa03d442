#pragma once

#include "image/stream.h"

namespace pngbleed {

// Forwards every operation to another stream. Closing it only detaches it:
// the inner stream stays open and keeps its position.
class TStreamStream : public TStream {
public:
    explicit TStreamStream(StreamRef inner) : _inner(std::move(inner)) {}

    std::int32_t Read(void* buffer, std::int32_t count) override { return _inner ? _inner->Read(buffer, count) : 0; }
    std::int32_t Write(const void* buffer, std::int32_t count) override {
        return _inner ? _inner->Write(buffer, count) : 0;
    }
    std::int32_t Pos() override { return _inner ? _inner->Pos() : 0; }
    std::int32_t Size() override { return _inner ? _inner->Size() : 0; }
    std::int32_t Seek(std::int32_t offset) override { return _inner ? _inner->Seek(offset) : 0; }
    bool Eof() override { return _inner ? _inner->Eof() : true; }
    std::int32_t Flush() override { return _inner ? _inner->Flush() : 0; }
    std::int32_t Close() override {
        _inner.reset();
        return 0;
    }
    void Discard() override { _inner.reset(); }
    std::string WriteFailureMessage() override { return _inner ? _inner->WriteFailureMessage() : ""; }

private:
    StreamRef _inner;
};

}  // namespace pngbleed
