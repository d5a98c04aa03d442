#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pngbleed::testing {

// A 1000 x 1000 RGBA PNG of noise, with transparent bands that the bleed
// changes: its densest encode takes a second or more, long enough to
// interrupt a run while it writes.
const std::vector<std::uint8_t>& SlowPng();

// A replacing save's temporary file: ".NAME.pngbleed-*".
bool IsTemporaryFileName(const std::string& name);
bool HoldsTemporaryFile(const std::filesystem::path& folder);

}  // namespace pngbleed::testing
