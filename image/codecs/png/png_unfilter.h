#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pngbleed {

// The ways UnfilterRow can run.
enum class UnfilterPath { Scalar, Sse2, Avx2 };

// This CPU and build can run path.
bool CpuHasUnfilterPath(UnfilterPath path);
// The path UnfilterRow takes.
UnfilterPath ChosenUnfilterPath();
// For tests only: makes UnfilterRow take path; nullopt gives the CPU's choice back.
void ForceUnfilterPath(std::optional<UnfilterPath> path);

// Undoes the PNG filter of one row (0 None .. 4 Paeth). filtered: the row's
// rowBytes bytes after its filter byte; out: may be filtered itself or lie
// before it in the same buffer (out <= filtered); previous: the
// reconstructed row above, or nullptr for the first row; bytesPerPixel 1, 2,
// 3, 4, 6 or 8. False when filterType is above 4.
bool UnfilterRow(std::uint8_t filterType, const std::uint8_t* filtered, std::uint8_t* out,
                 const std::uint8_t* previous, std::size_t rowBytes, unsigned bytesPerPixel);
bool UnfilterRowWith(UnfilterPath path, std::uint8_t filterType, const std::uint8_t* filtered, std::uint8_t* out,
                     const std::uint8_t* previous, std::size_t rowBytes, unsigned bytesPerPixel);

}  // namespace pngbleed
