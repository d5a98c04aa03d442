#include <windows.h>

#include "host/folder_listing.h"
#include "image/wide_path.h"

namespace pngbleed {

FolderListingRef OpenFolderListing(const std::string& path) {
    if (path.empty()) return nullptr;
    std::wstring folder = WidePath(path);
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    if (folder.back() != L'\\') folder += L'\\';
    auto listing = std::make_unique<TFolderListing>();
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return listing;
    do listing->names.push_back(Utf8Text(entry.cFileName));
    while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return listing;
}

}  // namespace pngbleed
