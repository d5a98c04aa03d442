#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace pngbleed::fuzz {

struct SeedFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Seed inputs built in code, the way the reader tests build their fixtures:
// "tga" and "jpeg" files (the public suites hold none of these), "png"
// sprites, and "pixmap" inputs for the harnesses that take a fuzzed pixmap.
std::vector<SeedFile> MakeSeeds(const std::string& kind);

// The whole starting corpus of a harness: the seeds of its kinds, then the
// files of its suite folders under suites (named by their path there, with
// '/' as '_'). A suite folder that does not exist adds nothing.
std::vector<SeedFile> SeedsFor(const FuzzTarget& target, const std::filesystem::path& suites);

}  // namespace pngbleed::fuzz
