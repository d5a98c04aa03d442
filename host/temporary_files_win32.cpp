#include <windows.h>

#include <cwchar>

#include "host/temporary_file_removal.h"
#include "image/wide_path.h"

namespace pngbleed::temporary_files {

// Windows removes the whole path: the temporary file is opened with
// FILE_SHARE_DELETE, so the name goes at once and the file when the
// process's handles close.
void* MakeRemovableName(const std::string& path, const std::string& name) {
    const bool ends = !path.empty() && (path.back() == '/' || path.back() == '\\');
    const std::wstring wide = WidePath(ends ? path + name : path + "\\" + name);
    wchar_t* copy = new wchar_t[wide.size() + 1];
    std::wmemcpy(copy, wide.c_str(), wide.size() + 1);
    return copy;
}

void FreeRemovableName(void* name) { delete[] static_cast<wchar_t*>(name); }

void Remove(int, const void* name) { ::DeleteFileW(static_cast<const wchar_t*>(name)); }

std::uint64_t CurrentThread() { return ::GetCurrentThreadId(); }

void PauseBriefly() { ::Sleep(1); }

void WaitForTheEnd() {
    for (;;) ::Sleep(INFINITE);
}

}  // namespace pngbleed::temporary_files
