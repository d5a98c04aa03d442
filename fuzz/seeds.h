#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pngbleed::fuzz {

struct SeedFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Seed inputs built in code, the way the reader tests build their fixtures:
// "tga" and "jpeg" files (the public suites hold none of these), "png"
// sprites, and "pixmap" inputs for the harnesses that take a fuzzed pixmap.
std::vector<SeedFile> MakeSeeds(const std::string& kind);

}  // namespace pngbleed::fuzz
