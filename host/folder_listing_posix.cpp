/*
 * Reads a whole folder into memory with opendir and readdir, so the directory handle is already
 * closed when the caller gets the listing.
 */
#include <dirent.h>

#include <cerrno>

#include "host/folder_listing.h"
#include "image/system_message.h"

namespace pngbleed {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

FolderListingRef OpenFolderListing(const std::string& path, std::string* reason) {
    if (path.empty()) {
        if (reason) *reason = SystemMessage(ENOENT);
        return nullptr;
    }
    // Trailing slashes are dropped, but a lone "/" stays: "/art//" opens "/art" and "//" opens
    // "/".
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        if (reason) *reason = SystemMessage(errno);
        return nullptr;
    }
    auto listing = std::make_unique<TFolderListing>();
    while (const dirent* entry = ::readdir(dir.get())) listing->names.emplace_back(entry->d_name);
    return listing;
}

}  // namespace pngbleed
