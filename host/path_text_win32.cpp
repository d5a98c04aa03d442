#include <windows.h>

#include "host/path_text.h"
#include "image/wide_path.h"

namespace pngbleed {

// NTFS compares names through an upper-case table that covers more than
// A to Z; CharUpperBuffW folds with the system's own.
std::string PathNameKey(const std::string& path) {
    std::wstring wide = WideText(path);
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    if (!wide.empty()) ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Utf8Text(wide);
}

}  // namespace pngbleed
