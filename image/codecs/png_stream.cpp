/*
 * Connects libpng's read, write and flush callbacks to the thread's current TStream, and carries
 * C++ exceptions around libpng's C frames. A callback parks what was thrown and longjmps; the code
 * that called libpng then collects it with TakePendingPngException on the same thread. Reads use
 * up a stored prefix before the stream, and note which colour and size chunks pass by. All of this
 * state is per thread, so it must be set and used on the thread that runs libpng.
 */
#include "image/codecs/png_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace pngbleed {

// Not owned here; it must stay valid while libpng may call back.
thread_local TStream* CurrentPngStream = nullptr;

namespace {

// Owned here until taken; a plain pointer, see CurrentPngStream.
thread_local std::exception_ptr* gPendingException = nullptr;
// Parking failed for want of memory.
thread_local bool gPendingOutOfMemory = false;

// Call only inside a catch handler. Allocation must not throw, since that would escape into
// libpng, so a failure is kept as a flag instead. A newer exception replaces one not yet taken.
void ParkCurrentException() {
    delete gPendingException;
    gPendingException = new (std::nothrow) std::exception_ptr(std::current_exception());
    gPendingOutOfMemory = gPendingException == nullptr;
}

struct ReadPrefix {
    std::uint8_t bytes[32];
    std::size_t size = 0;
    std::size_t used = 0;
};
thread_local ReadPrefix gPrefix;
// Bits gathered since the last SetPngReadPrefix.
thread_local std::uint32_t gChunksSeen = 0;

// Packs a name big-endian as the file stores it, at compile time so that it can be a case label:
// "gAMA" is 0x67414D41.
constexpr std::uint32_t ChunkType(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}

// libpng reads each chunk header, length and type, in one read of 8 bytes.
void NoteChunkHeader(png_structp png, const png_byte* data, std::size_t length) {
    // The state test keeps 8 bytes of chunk data from being taken for a header.
    if (length != 8 || (png_get_io_state(png) & PNG_IO_CHUNK_HDR) == 0) return;
    const std::uint32_t type = std::uint32_t{data[4]} << 24 | data[5] << 16 | data[6] << 8 | data[7];
    switch (type) {
    case ChunkType("gAMA"): gChunksSeen |= kSeenGama; break;
    case ChunkType("cHRM"): gChunksSeen |= kSeenChrm; break;
    case ChunkType("sRGB"): gChunksSeen |= kSeenSrgb; break;
    case ChunkType("iCCP"): gChunksSeen |= kSeenIccp; break;
    case ChunkType("pHYs"): gChunksSeen |= kSeenPhys; break;
    default: break;
    }
}

// TStream counts in 32 bits; libpng may ask for more in one go.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

// A read may straddle both sources: with 4 prefix bytes left, a read of 8 takes 4 from each.
// Without a stream, only the prefix can satisfy it.
bool FillFromPrefixAndStream(std::uint8_t* data, std::size_t length) {
    const std::size_t fromPrefix = std::min(length, gPrefix.size - gPrefix.used);
    std::memcpy(data, gPrefix.bytes + gPrefix.used, fromPrefix);
    gPrefix.used += fromPrefix;
    if (fromPrefix == length) return true;
    return CurrentPngStream && ReadExactly(*CurrentPngStream, data + fromPrefix, length - fromPrefix);
}

}  // namespace

bool ReadExactly(TStream& stream, void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        // Cut down before the cast, so the count fits in 32 signed bits.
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
    // The jumps wait until the handler has ended, because a longjmp out of a catch block would
    // leave its exception unfinished. Short data gets a libpng message; a thrown exception is its
    // own reason.
    try {
        if (!FillFromPrefixAndStream(data, length)) outcome = kShort;
    } catch (...) {
        ParkCurrentException();
        outcome = kThrown;
    }
    if (outcome == kShort) png_error(png, kPngShortReadError);
    if (outcome == kThrown) png_longjmp(png, 1);
    // Reached only after a full read, so the bytes it looks at are filled.
    NoteChunkHeader(png, data, length);
}

void PngWriteCallback(png_structp png, png_bytep data, std::size_t length) {
    bool thrown = false;
    try {
        // A missing stream fails like a failed write, whereas a flush without one does nothing.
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

// Hands over the parked exception and clears it, so a second call returns null. A failed parking
// comes back as bad_alloc. Left untaken, an exception would surface after some later failure on
// this thread.
std::exception_ptr TakePendingPngException() {
    if (std::exchange(gPendingOutOfMemory, false)) return std::make_exception_ptr(std::bad_alloc());
    if (!gPendingException) return nullptr;
    std::exception_ptr pending = std::move(*gPendingException);
    delete std::exchange(gPendingException, nullptr);
    return pending;
}

std::uint32_t PngChunksSeen() { return gChunksSeen; }

// Starts a new read: forgets the chunks seen and copies at most 32 bytes, so the caller's buffer
// need not outlive the call.
void SetPngReadPrefix(const std::uint8_t* bytes, std::size_t count) {
    gChunksSeen = 0;
    gPrefix.size = std::min(count, sizeof gPrefix.bytes);
    gPrefix.used = 0;
    std::memcpy(gPrefix.bytes, bytes, gPrefix.size);
}

// Sends later reads straight to the stream, but keeps the chunks seen for PngChunksSeen.
void ClearPngReadPrefix() { gPrefix.size = gPrefix.used = 0; }

}  // namespace pngbleed
