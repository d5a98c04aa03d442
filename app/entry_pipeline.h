#pragma once

#include <functional>
#include <string>

namespace pngbleed {

// Where progress lines of one entry go.
using LineSink = std::function<void(const std::string&)>;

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
// TStreamWriteException.
EntryResult ProcessEntry(const std::string& name, const std::string& sourcePath, const std::string& savePath,
                         const LineSink& print, int rings = 1);

}  // namespace pngbleed
