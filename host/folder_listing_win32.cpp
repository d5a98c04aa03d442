#include <windows.h>

#include <cerrno>

#include "host/folder_listing.h"
#include "image/system_message.h"
#include "image/wide_path.h"

namespace pngbleed {

namespace {

FolderListingRef Refused(std::string* reason, int error) {
    if (reason) *reason = SystemMessage(error);
    return nullptr;
}

}  // namespace

FolderListingRef OpenFolderListing(const std::string& path, std::string* reason) {
    if (path.empty()) return Refused(reason, ENOENT);
    std::wstring folder = WidePath(path);
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Refused(reason, LastErrorAsErrno());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Refused(reason, ENOTDIR);
    if (folder.back() != L'\\') folder += L'\\';
    auto listing = std::make_unique<TFolderListing>();
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &entry);
    // A folder holds "." at least; only a folder that has no entry at all
    // (a drive's root may not) lists nothing. Any other failure, such as a
    // folder the user may not read, is no listing.
    if (find == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_NOT_FOUND) return listing;
        return Refused(reason, LastErrorAsErrno());
    }
    do listing->names.push_back(Utf8Text(entry.cFileName));
    while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return listing;
}

}  // namespace pngbleed
