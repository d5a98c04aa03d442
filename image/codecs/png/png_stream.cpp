#include "image/codecs/png/png_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pngbleed {

// The PNG module's one route from libpng's callbacks to the call in progress; per
// thread, so that images are read and written on several threads at once.
thread_local TStream* CurrentPngStream = nullptr;
thread_local PngCallState* CurrentPngCall = nullptr;

namespace {

// The exception being handled, kept for the caller of libpng. Without a
// call in progress there is no one to take it, and libpng's own error
// stands instead.
void ParkCurrentException() {
    if (CurrentPngCall) CurrentPngCall->pending = std::current_exception();
}

constexpr std::uint32_t ChunkType(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}

// libpng reads each chunk header, length and type, in one read of 8 bytes.
void NoteChunkHeader(png_structp png, const png_byte* data, std::size_t length) {
    if (length != 8 || !CurrentPngCall || (png_get_io_state(png) & PNG_IO_CHUNK_HDR) == 0) return;
    const std::uint32_t type = std::uint32_t{data[4]} << 24 | data[5] << 16 | data[6] << 8 | data[7];
    std::uint32_t& seen = CurrentPngCall->chunksSeen;
    switch (type) {
    case ChunkType("gAMA"): seen |= kSeenGama; break;
    case ChunkType("cHRM"): seen |= kSeenChrm; break;
    case ChunkType("sRGB"): seen |= kSeenSrgb; break;
    case ChunkType("iCCP"): seen |= kSeenIccp; break;
    case ChunkType("pHYs"): seen |= kSeenPhys; break;
    default: break;
    }
}

// TStream counts in 32 bits; libpng may ask for more in one go.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

bool FillFromPrefixAndStream(std::uint8_t* data, std::size_t length) {
    std::size_t fromPrefix = 0;
    if (PngCallState* call = CurrentPngCall; call && !call->prefix.empty()) {
        fromPrefix = std::min(length, call->prefix.size() - call->prefixUsed);
        std::memcpy(data, call->prefix.data() + call->prefixUsed, fromPrefix);
        call->prefixUsed += fromPrefix;
        if (call->prefixUsed == call->prefix.size()) {
            PngFileBytes().swap(call->prefix);
            call->prefixUsed = 0;
        }
    }
    if (fromPrefix == length) return true;
    return CurrentPngStream && ReadExactly(*CurrentPngStream, data + fromPrefix, length - fromPrefix);
}

}  // namespace

void PngCallState::SetReadPrefix(const std::uint8_t* bytes, std::size_t count) {
    SetReadPrefix(PngFileBytes(bytes, bytes + count));
}

void PngCallState::SetReadPrefix(PngFileBytes bytes) {
    chunksSeen = 0;
    prefix = std::move(bytes);
    prefixUsed = 0;
}

PngCallScope::PngCallScope(TStream& stream) {
    CurrentPngStream = &stream;
    CurrentPngCall = &_state;
}

PngCallScope::~PngCallScope() {
    CurrentPngStream = nullptr;
    CurrentPngCall = nullptr;
}

bool ReadExactly(TStream& stream, void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const auto piece = static_cast<std::int32_t>(std::min(count, kLargestPiece));
        if (stream.Eof()) return false;
        // ReadBytes reports the full count even when the data ends early; the
        // position tells how much really came (a stream without one, -1, is
        // trusted as far as Eof goes).
        const std::int32_t before = stream.Pos();
        stream.ReadBytes(out, piece);
        if (before >= 0 && static_cast<std::int64_t>(stream.Pos()) - before < piece) return false;
        out += piece;
        count -= static_cast<std::size_t>(piece);
    }
    return true;
}

void PngReadCallback(png_structp png, png_bytep data, std::size_t length) {
    // Only trivially destructible locals: both exits below are longjmps.
    enum { kFilled, kShort, kThrown } outcome = kFilled;
    try {
        if (!FillFromPrefixAndStream(data, length)) outcome = kShort;
    } catch (...) {
        ParkCurrentException();
        outcome = kThrown;
    }
    if (outcome == kShort) png_error(png, kPngShortReadError);
    if (outcome == kThrown) png_longjmp(png, 1);
    NoteChunkHeader(png, data, length);
}

void PngWriteCallback(png_structp png, png_bytep data, std::size_t length) {
    bool thrown = false;
    try {
        if (!CurrentPngStream) throw TStreamWriteException();
        while (length > 0) {
            const std::size_t piece = std::min(length, kLargestPiece);
            CurrentPngStream->WriteBytes(data, static_cast<std::int32_t>(piece));
            data += piece;
            length -= piece;
        }
    } catch (...) {
        ParkCurrentException();
        thrown = true;
    }
    if (thrown) png_longjmp(png, 1);
}

void PngFlushCallback(png_structp png) {
    bool thrown = false;
    try {
        if (CurrentPngStream) CurrentPngStream->Flush();
    } catch (...) {
        ParkCurrentException();
        thrown = true;
    }
    if (thrown) png_longjmp(png, 1);
}

std::exception_ptr TakePendingPngException() {
    return CurrentPngCall ? std::exchange(CurrentPngCall->pending, nullptr) : nullptr;
}

}  // namespace pngbleed
