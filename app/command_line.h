#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pngbleed {

struct CommandLineOptions {
    // SOURCE and SAVE (or FILE and OUTPUT); with check or inPlace, every path to work on.
    std::vector<std::string> paths;
    int jobs = 1;   // 0: one per processor
    int rings = 1;  // kAllRings: until nothing more can be coloured
    int alphaThreshold = 0;  // 0 to 255: alpha at most this is hidden (× 257 for 16-bit samples)
    std::uint64_t maxPixels = 0;  // 0: the default limit
    bool check = false;
    bool inPlace = false;
    bool recursive = false;
    bool quiet = false;
    bool reencode = false;  // encode every image again, even one the bleed leaves as it was
    bool strip = false;     // drop the colour chunks of PNG sources, as the interactive tool does
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    CommandLineOptions options;
    std::string error;  // with UsageError: what is wrong, in one line
};

// arguments without the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace pngbleed
