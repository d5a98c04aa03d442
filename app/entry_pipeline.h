#pragma once

#include <functional>
#include <string>

namespace pngbleed {

// Where progress lines of one entry go.
using LineSink = std::function<void(const std::string&)>;

// The ring count that grows colour until no transparent pixel touches a coloured one.
inline constexpr int kAllRings = -1;

// True for the entries the tool works on: not "." or "..", and an extension
// of "png" in any letter case.
bool IsAcceptedEntry(const std::string& name);

struct EntryResult {
    bool loaded = false;
    bool saved = false;
};

// Loads sourcePath, bleeds it and saves it at savePath at level 9, printing
// the progress lines with name. Everything held for the entry is released
// before it returns. A stream write failure while saving leaves as
// TStreamWriteException. segmentJobs above 0 (the command line's job count)
// lets a large image be deflated in segments on that many threads; 0 keeps
// libpng's own encode.
EntryResult ProcessEntry(const std::string& name, const std::string& sourcePath, const std::string& savePath,
                         const LineSink& print, int rings = 1, int segmentJobs = 0);

}  // namespace pngbleed
