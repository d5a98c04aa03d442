#pragma once

#include <string>
#include <vector>

#include "app/entry_pipeline.h"

namespace pngbleed {

struct BatchEntry {
    std::string name;  // as printed: the bare name, or the path below the source folder
    std::string sourcePath;
    std::string savePath;
};

struct EntryWalk {
    std::vector<BatchEntry> entries;
    bool complete = true;  // false when a sub-folder could not be read
};

// The accepted entries of sourceFolder in listing order. With recursive,
// sub-folders (not links to them) are walked where the listing gives them,
// their entries named by their path below sourceFolder; with createFolders
// the same folders are made under saveFolder. A save folder inside the
// source folder is never walked. A sub-folder that cannot be read gets the
// line "Error reading folder..." and its name.
EntryWalk WalkEntries(const std::string& sourceFolder, const std::string& saveFolder, bool recursive,
                      bool createFolders, const LineSink& print);

}  // namespace pngbleed
