#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <exception>

#include "image/codecs/png/png_file_bytes.h"
#include "image/stream.h"

namespace pngbleed {

// The stream the PNG module is reading or writing on this thread, or none;
// the session that sets it holds the stream. libpng's own I/O pointer stays
// null: the callbacks reach the stream only through this, so one PNG read or
// write at a time per thread. No thread_local here has a destructor:
// mingw-w64 runs those after it has freed the thread's storage.
extern thread_local TStream* CurrentPngStream;

// Colour chunks whose headers libpng read: libpng itself reports some as
// present when another implies them (an sRGB chunk gives gAMA and cHRM
// values), so their presence in the file is taken from here.
enum PngChunkSeen : std::uint32_t {
    kSeenGama = 1,
    kSeenChrm = 2,
    kSeenSrgb = 4,
    kSeenIccp = 8,
    kSeenPhys = 16,
};

// What the I/O callbacks keep for the PNG read or write in progress, beside
// its stream.
struct PngCallState {
    // An exception a callback met: no C++ exception may unwind through
    // libpng's C frames, so the callback parks it and leaves libpng through
    // png_longjmp; whoever called libpng takes it with
    // TakePendingPngException and rethrows it once libpng's structures are
    // freed.
    std::exception_ptr pending;
    // Bytes the reader took from the stream after the signature, before
    // libpng started; the read callback hands them to libpng before reading
    // on, and frees them once they are all handed over.
    PngFileBytes prefix;
    std::size_t prefixUsed = 0;
    // PngChunkSeen bits of the chunks whose headers libpng read.
    std::uint32_t chunksSeen = 0;

    void SetReadPrefix(const std::uint8_t* bytes, std::size_t count);
    void SetReadPrefix(PngFileBytes bytes);
};

// The state of the PNG call in progress on this thread, or none: reached as
// CurrentPngStream is, and set and cleared with it by PngCallScope.
extern thread_local PngCallState* CurrentPngCall;

// Makes stream CurrentPngStream and a fresh state CurrentPngCall until the
// scope ends; both are none again afterwards.
class PngCallScope {
public:
    explicit PngCallScope(TStream& stream);
    ~PngCallScope();
    PngCallScope(const PngCallScope&) = delete;
    PngCallScope& operator=(const PngCallScope&) = delete;

    PngCallState& State() { return _state; }

private:
    PngCallState _state;
};

// The libpng I/O callbacks; see PngCallState::pending for what they do with
// an exception. Data that ends before a read is filled is reported as
// libpng's own "Read Error" (kPngShortReadError), so a truncated file never
// reaches libpng as stale bytes.
inline constexpr const char* kPngShortReadError = "Read Error";
void PngReadCallback(png_structp png, png_bytep data, std::size_t length);
void PngWriteCallback(png_structp png, png_bytep data, std::size_t length);
void PngFlushCallback(png_structp png);

// The exception a callback of the current call parked, or none.
std::exception_ptr TakePendingPngException();

// Reads count bytes; false when the data ends first.
bool ReadExactly(TStream& stream, void* buffer, std::size_t count);

}  // namespace pngbleed
