#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/entry_pipeline.h"

namespace pngbleed {

// Where a folder walk reads and writes.
struct WalkFolders {
    std::string source;
    std::string save;       // empty: nothing is written (checking); the source itself: in place
    std::string shownSave;  // the save folder as the user wrote it
    std::string namePrefix;  // put before every entry's name
    std::string shownSource;  // the source folder as the user wrote it, for messages
};

struct WalkOptions {
    bool recursive = false;
    bool createFolders = false;  // make the sub-folders under the save folder
    // The interactive tool ends when its source folder cannot be read; the
    // command line reports it as a folder not read and goes on.
    bool unreadableSourceIsFatal = true;
};

struct EntryWalk {
    std::vector<BatchEntry> entries;
    std::size_t foldersNotRead = 0;

    bool Complete() const { return foldersNotRead == 0; }
};

// True for the entries a folder walk works on: not "." or "..", and an
// extension of "png" in any letter case.
bool IsAcceptedEntry(const std::string& name);

// Adds the accepted entries of folders.source to walk, in listing order.
// With recursive, sub-folders (not links to them) are walked where the
// listing gives them, their entries named by their path below the source;
// with createFolders the same folders are made under the save folder. A
// save folder inside the source folder is never walked. A source folder
// that cannot be read is fatal ("failed to read current directory") when
// options say so; otherwise, as any sub-folder that cannot be read, it
// gets the progress line "Error reading folder..." and its name, a problem
// line with the system's reason, and is counted in walk.foldersNotRead.
void WalkEntries(const WalkFolders& folders, const WalkOptions& options, const LineSink& sink, EntryWalk& walk);

}  // namespace pngbleed
