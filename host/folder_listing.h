#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pngbleed {

// The entries of one folder, in the order the file system gives them.
struct TFolderListing {
    std::vector<std::string> names;
    std::size_t next = 0;
};

using FolderListingRef = std::unique_ptr<TFolderListing>;

// None when path is empty, does not exist, is not a folder or cannot be
// read; then reason, when given, gets the system's message ("Permission
// denied"). The names are read when the listing opens, so files that the
// walk itself writes into the folder (a save folder equal to the source
// folder) are never listed again.
FolderListingRef OpenFolderListing(const std::string& path, std::string* reason = nullptr);

// The next bare entry name ("." and ".." included where the file system
// reports them), or empty text once the entries are exhausted.
std::string NextFolderEntry(TFolderListing& listing);

void CloseFolderListing(FolderListingRef listing);

}  // namespace pngbleed
