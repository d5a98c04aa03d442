#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <exception>

#include "image/stream.h"

namespace pngbleed {

// The stream the PNG module is reading or writing on this thread, or none;
// the session that sets it holds the stream. libpng's own I/O pointer stays
// null: the callbacks reach the stream only through this, so one PNG read or
// write at a time per thread. No thread_local here has a destructor:
// mingw-w64 runs those after it has freed the thread's storage.
extern thread_local TStream* CurrentPngStream;

// The libpng I/O callbacks. No C++ exception may unwind through libpng's C
// frames, so a callback that meets one parks it and leaves libpng through
// png_longjmp; whoever called libpng takes it with TakePendingPngException
// and rethrows it once libpng's structures are freed.
//
// Data that ends before a read is filled is reported as libpng's own
// "Read Error" (kPngShortReadError), so a truncated file never reaches
// libpng as stale bytes.
inline constexpr const char* kPngShortReadError = "Read Error";
void PngReadCallback(png_structp png, png_bytep data, std::size_t length);
void PngWriteCallback(png_structp png, png_bytep data, std::size_t length);
void PngFlushCallback(png_structp png);

std::exception_ptr TakePendingPngException();

// Bytes the reader took from the stream after the signature, before libpng
// started; the read callback hands them to libpng before reading on.
void SetPngReadPrefix(const std::uint8_t* bytes, std::size_t count);
void ClearPngReadPrefix();

// Colour chunks whose headers libpng read since the last SetPngReadPrefix on
// this thread: libpng itself reports some as present when another implies
// them (an sRGB chunk gives gAMA and cHRM values), so their presence in the
// file is taken from here.
enum PngChunkSeen : std::uint32_t {
    kSeenGama = 1,
    kSeenChrm = 2,
    kSeenSrgb = 4,
    kSeenIccp = 8,
    kSeenPhys = 16,
};
std::uint32_t PngChunksSeen();

// Reads count bytes; false when the data ends first.
bool ReadExactly(TStream& stream, void* buffer, std::size_t count);

}  // namespace pngbleed
