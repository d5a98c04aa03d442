/*
 * Finds the start-up folders through the wide-character Windows calls and hands them out as UTF-8
 * with '/' separators. EnterApplicationFolder fills both folder texts, which are empty until then,
 * and saves the current folder before it moves to the executable's. Both path queries grow their
 * buffer until the answer fits, and give an empty text when the system call fails.
 */
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "host/application.h"
#include "image/wide_path.h"

namespace pngbleed {

namespace {

std::string gLaunchFolder;
std::string gApplicationFolder;
std::string gApplicationTitle;

std::string ForwardSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::wstring ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return L"";
        // A path that does not fit is cut and the buffer size returned, so only a smaller length
        // means a whole path.
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// The extended \\?\ form is the system's business; the tool shows plain paths.
std::wstring WithoutExtendedPrefix(const std::wstring& path) {
    // Tested first, because the shorter prefix matches these paths too. \\?\UNC\server\share
    // becomes \\server\share, while \\?\C:\tools becomes C:\tools.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

}  // namespace

std::string CurrentFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return "";
        if (length < buffer.size()) {
            std::string folder = ForwardSlashes(Utf8Text(WithoutExtendedPrefix(std::wstring(buffer.data(), length))));
            // A drive root keeps its "/" (C:/).
            while (folder.size() > 1 && folder.back() == '/' && folder[folder.size() - 2] != ':') folder.pop_back();
            return folder;
        }
        // When the buffer is too small, length is the size needed, including the terminating null.
        buffer.resize(length + 1);
    }
}

void EnterApplicationFolder() {
    gLaunchFolder = CurrentFolder();
    // The prefix has to go before the slashes are turned, as it is matched with backslashes.
    const std::string executable = ForwardSlashes(Utf8Text(WithoutExtendedPrefix(ExecutablePath())));
    const auto slash = executable.rfind('/');
    if (slash == std::string::npos) return;
    // In a drive root the folder keeps its "/" (C:/).
    gApplicationFolder = slash > 0 && executable[slash - 1] == ':' ? executable.substr(0, slash + 1)
                                                                   : executable.substr(0, slash);
    // On failure the process has not moved, so the launch folder is still the current one.
    if (!::SetCurrentDirectoryW(WideText(gApplicationFolder).c_str())) gApplicationFolder = gLaunchFolder;
}

const std::string& LaunchFolder() { return gLaunchFolder; }
const std::string& ApplicationFolder() { return gApplicationFolder; }
const std::string& ApplicationTitle() { return gApplicationTitle; }
void SetApplicationTitle(const std::string& title) { gApplicationTitle = title; }

// argv holds the arguments in the system's code page, which cannot hold
// every name; the UTF-16 command line can.
std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    // One block holds both the pointers and the texts, so a single LocalFree releases it, after
    // the texts are converted.
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> result;
    if (!arguments) return result;
    for (int i = 1; i < count; ++i) result.push_back(Utf8Text(arguments[i]));
    ::LocalFree(arguments);
    return result;
}

}  // namespace pngbleed
