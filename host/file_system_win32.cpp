#include <windows.h>

#include <cerrno>

#include "host/file_system.h"
#include "host/path_text.h"
#include "image/system_message.h"
#include "image/wide_path.h"

namespace pngbleed {

namespace {

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(WidePath(path).c_str()); }

// Volume and file index: what makes a file-system object itself.
bool Identity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    // Backup semantics lets a folder be opened as a handle.
    const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = ::GetFileInformationByHandle(handle, info);
    ::CloseHandle(handle);
    return known;
}

}  // namespace

bool IsFolder(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsRealFolder(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool MakeFolder(const std::string& path) {
    ::CreateDirectoryW(WidePath(path).c_str(), nullptr);
    return IsFolder(path);
}

bool SameFolder(const std::string& first, const std::string& second) {
    BY_HANDLE_FILE_INFORMATION one{}, two{};
    return Identity(first, &one) && Identity(second, &two) && one.dwVolumeSerialNumber == two.dwVolumeSerialNumber &&
           one.nFileIndexHigh == two.nFileIndexHigh && one.nFileIndexLow == two.nFileIndexLow;
}

// A pipe or a console has no file index, so only a file on disk is known here.
bool IsStandardOutput(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION named{}, output{};
    const HANDLE handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandle(handle, &output) && Identity(path, &named) &&
           named.dwVolumeSerialNumber == output.dwVolumeSerialNumber && named.nFileIndexHigh == output.nFileIndexHigh &&
           named.nFileIndexLow == output.nFileIndexLow;
}

std::string PathProblem(const std::string& path) {
    return Attributes(path) == INVALID_FILE_ATTRIBUTES ? SystemMessage(LastErrorAsErrno()) : std::string();
}

std::string MakeFolders(const std::string& path) {
    if (IsFolder(path)) return "";
    const std::string parent = ParentPath(path);
    if (!parent.empty() && parent != path) {
        if (std::string problem = MakeFolders(parent); !problem.empty()) return problem;
    }
    if (::CreateDirectoryW(WidePath(path).c_str(), nullptr)) return "";
    const int error = LastErrorAsErrno();
    if (IsFolder(path)) return "";
    // A file in the way, or the system's own reason.
    return SystemMessage(Attributes(path) != INVALID_FILE_ATTRIBUTES ? ENOTDIR : error);
}

// "C:\art" and "\\server\share" name their own place. "\art" and "C:art" are
// taken on the drive, and in the folder, the tool was started from (base):
// the current folder is the tool's own by then, maybe on another drive.
std::string MakeAbsolute(const std::string& path, const std::string& base) {
    const bool baseDrive = base.size() >= 2 && base[1] == ':';
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) return path;
    if (!path.empty() && IsPathSeparator(path[0])) return baseDrive ? base.substr(0, 2) + path : path;
    if (path.size() >= 2 && path[1] == ':') {
        const bool sameDrive = baseDrive && AsciiLowerCase(path.substr(0, 1)) == AsciiLowerCase(base.substr(0, 1));
        if ((path.size() >= 3 && IsPathSeparator(path[2])) || !sameDrive) return path;
        return path.size() == 2 ? base : AppendPath(base, path.substr(2));
    }
    return base + "/" + path;
}

}  // namespace pngbleed
