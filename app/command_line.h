#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/codecs/png/png_save_options.h"

namespace pngbleed {

// Whether the run ends by waiting for a key: by default only where a window
// was opened for it (--ask-save, a start from Explorer).
enum class PauseChoice { Default, Always, Never };

struct CommandLineOptions {
    // SOURCE and SAVE (or FILE and OUTPUT); with check, inPlace or askSave, every path to work on.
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
    bool askSave = false;   // the paths were dropped on the program: ask where to save them
    PauseChoice pause = PauseChoice::Default;
    PngCompression compression = PngCompression::Default;
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    CommandLineOptions options;  // with UsageError: what was read before the error
    std::string error;  // with UsageError: what is wrong, in one line
};

// arguments without the program name. With dropped (a start from Explorer),
// the paths are items dropped on the program: --ask-save unless --check or
// --in-place says otherwise, never SOURCE SAVE or FILE OUTPUT.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments, bool dropped = false);

std::string UsageText();

}  // namespace pngbleed
