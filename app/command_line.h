#pragma once

#include <string>
#include <vector>

namespace pngbleed {

struct BatchOptions {
    std::string source;
    std::string save;  // empty with check
    int jobs = 1;      // 0: one per processor
    int rings = 1;     // kAllRings: until nothing more can be coloured
    bool check = false;
    bool recursive = false;
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    BatchOptions options;
    std::string error;  // with UsageError
};

// arguments without the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace pngbleed
