#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pngbleed {

// Undoing the PNG row filters, on the widest vector unit this CPU has: SSE2
// on every x86-64, AVX2 where the CPU has it, plain C++ elsewhere. Every path
// gives the same bytes.

enum class UnfilterPath { Scalar, Sse2, Avx2 };

// Whether this CPU (and this build) can run the path.
bool CpuHasUnfilterPath(UnfilterPath path);

// The path UnfilterRow takes: the fastest this CPU has (AVX2 where present,
// else SSE2 on x86-64, else scalar), unless a test forced one.
UnfilterPath ChosenUnfilterPath();

// For tests only: every later UnfilterRow takes path (which the CPU must
// have: a path it lacks is not taken); std::nullopt gives the choice back to
// the CPU.
void ForceUnfilterPath(std::optional<UnfilterPath> path);

// Undoes the PNG filter of one row (filterType 0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth).
// filtered: the row's rowBytes bytes after its filter byte; out: where the
// reconstructed row goes, which may be filtered itself or lie before it in
// the same buffer (out <= filtered; the decoder moves rows down in place);
// previous: the reconstructed row above, or nullptr for the first row (all zero).
// bytesPerPixel: 1, 2, 3, 4, 6 or 8 (bits per pixel / 8, at least 1).
// false, with out unspecified, when filterType is above 4.
bool UnfilterRow(std::uint8_t filterType, const std::uint8_t* filtered, std::uint8_t* out,
                 const std::uint8_t* previous, std::size_t rowBytes, unsigned bytesPerPixel);

// The same on the path given (for tests and the benchmark). A path this CPU
// lacks runs as the scalar one, which gives the same bytes.
bool UnfilterRowWith(UnfilterPath path, std::uint8_t filterType, const std::uint8_t* filtered, std::uint8_t* out,
                     const std::uint8_t* previous, std::size_t rowBytes, unsigned bytesPerPixel);

}  // namespace pngbleed
