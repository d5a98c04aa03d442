#include <windows.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "image/ascii_case.h"
#include "image/file_stream.h"
#include "image/system_message.h"
#include "image/wide_path.h"

namespace pngbleed {

namespace {

// The last "/" or "\" splits a path into folder and name.
std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string FolderOf(const std::string& path) {
    const auto slash = LastSeparator(path);
    if (slash == std::string::npos) return ".";
    // A drive root keeps its separator ("C:\").
    return slash == 0 || path[slash - 1] == ':' ? path.substr(0, slash + 1) : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    const bool ends = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    return ends ? folder + name : folder + "\\" + name;
}

// A pipe or a device (\\.\pipe\NAME, \\.\CONOUT$, NUL, CON, COM1...) is
// no file in a folder: no temporary file can take its name, so it is written
// directly, as POSIX writes a FIFO or a terminal.
bool NamesADevice(const std::string& path) {
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0) return true;
    std::string name = AsciiLowerCase(BaseNameOf(path));
    name = name.substr(0, name.find('.'));  // "nul.png" is the device too
    if (name == "con" || name == "prn" || name == "aux" || name == "nul" || name == "conin$" || name == "conout$")
        return true;
    return name.size() == 4 && (name.starts_with("com") || name.starts_with("lpt")) && name[3] >= '1' && name[3] <= '9';
}

// The file a symbolic link leads to, or path itself.
std::string ResolveLink(const std::string& path) {
    const HANDLE file = ::CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    std::wstring target(32768, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()), 0);
    ::CloseHandle(file);
    if (length == 0 || length >= target.size()) return path;
    target.resize(length);
    return Utf8Text(target);
}

// Creates a new file in folder, named after target. Each name is listed
// before the file is created, so that a console control event that comes
// meanwhile finds it; others may delete it while it is open, so that the
// handler of that event can.
HANDLE CreateTemporaryIn(const std::string& folder, const std::string& target, std::string* created,
                         TListedTemporaryFile* listedFile) {
    // Shared by every save in the process, so that no two temporaries of one run take one name.
    static std::atomic<unsigned> counter{0};
    bool shortName = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = ".pngbleed-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                   std::to_string(counter.fetch_add(1));
        const std::string name = "." + (shortName ? std::string("tmp") : target) + suffix;
        TListedTemporaryFile listed(-1, folder, name);
        const HANDLE file = ::CreateFileW(WidePath(InFolder(folder, name)).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            listed.Created();
            *created = name;
            *listedFile = std::move(listed);
            return file;
        }
        const DWORD error = ::GetLastError();
        listed.Release();
        ::SetLastError(error);
        // A target name near the length limit gets a temporary of its own.
        if ((error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_INVALID_NAME) && !shortName) {
            shortName = true;
            continue;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

// Positioned transfers seek first: a read at or past the end through an
// OVERLAPPED offset never completed under Wine, so no offset is passed.
bool SeekTo(HANDLE file, std::int64_t offset) {
    LARGE_INTEGER at{};
    at.QuadPart = offset;
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

std::shared_ptr<TCStream> TCStream::OpenFile(const std::string& path, const char* mode) {
    const std::string m = mode ? mode : "";
    if (m.empty() || path.empty()) return nullptr;
    const std::wstring wide = WidePath(path);
    if (m[0] == 'r') {
        // Others may read, write or rename the file meanwhile, as on POSIX.
        const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        // Only files on disk: a pipe or a device could block a load forever.
        LARGE_INTEGER size{};
        if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
            ::CloseHandle(file);
            return nullptr;
        }
        return std::shared_ptr<TCStream>(new TCStream(file, false, size.QuadPart));
    }
    if (m[0] == 'w') {
        const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        auto stream = std::shared_ptr<TCStream>(new TCStream(file, true, 0));
        stream->_inOrder = !CanSeek(file);
        return stream;
    }
    return nullptr;
}

std::shared_ptr<TCStream> TCStream::OpenReplacing(const std::string& path) {
    if (path.empty()) return nullptr;
    if (NamesADevice(path)) return OpenFile(path, "wb");
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return nullptr;
    }
    // A link keeps pointing where it did: the file it names is replaced.
    const std::string target = exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ResolveLink(path) : path;

    std::string temporary;
    TListedTemporaryFile listed;
    const HANDLE file = CreateTemporaryIn(FolderOf(target), BaseNameOf(target), &temporary, &listed);
    if (file == INVALID_HANDLE_VALUE) {
        errno = LastErrorAsErrno();  // the caller may want to say why
        return nullptr;
    }
    return Replacing(file, FolderOf(target), std::move(temporary), std::move(listed), BaseNameOf(target), exists);
}

std::int64_t TCStream::ReadAt(NativeFile fd, void* buffer, std::size_t count, std::int64_t offset) {
    DWORD got = 0;
    if (!SeekTo(fd, offset) || !::ReadFile(fd, buffer, static_cast<DWORD>(count), &got, nullptr)) return -1;
    return got;
}

bool TCStream::WriteAt(NativeFile fd, const void* buffer, std::size_t count, std::int64_t offset) {
    if (!SeekTo(fd, offset)) {
        errno = LastErrorAsErrno();
        return false;
    }
    return WriteInOrder(fd, buffer, count);
}

bool TCStream::WriteInOrder(NativeFile fd, const void* buffer, std::size_t count) {
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        DWORD put = 0;
        if (!::WriteFile(fd, data, static_cast<DWORD>(count), &put, nullptr) || put == 0) {
            errno = put == 0 && ::GetLastError() == ERROR_SUCCESS ? EIO : LastErrorAsErrno();
            return false;
        }
        data += put;
        count -= put;
    }
    return true;
}

// Only a file on disk seeks; a pipe's or a console's file pointer means nothing.
bool TCStream::CanSeek(NativeFile fd) { return ::GetFileType(fd) == FILE_TYPE_DISK; }

void TCStream::ReleaseDescriptor() {
    if (IsOpen()) ::CloseHandle(_fd);
    _fd = kNoFile;
    _held = 0;
    _position = _size = _bufferStart = 0;
}

std::int32_t TCStream::Close() {
    if (!IsOpen()) return 0;
    if (_writable && !FlushWriteBuffer()) {
        Discard();
        ThrowWriteFailure();
    }
    // A file that replaces another must be on disk before it takes the old
    // one's name, or a crash could leave neither.
    const bool synced = !_replacesFile || ::FlushFileBuffers(_fd);
    if (!synced) _error = LastErrorAsErrno();
    const bool closed = ::CloseHandle(_fd) && synced;
    if (!closed && synced) _error = LastErrorAsErrno();
    _fd = kNoFile;
    ReleaseDescriptor();
    if (!_temporaryName.empty()) {
        const std::wstring from = WidePath(InFolder(_folderPath, _temporaryName));
        const std::wstring to = WidePath(InFolder(_folderPath, _targetName));
        const bool renamed =
            closed && ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!renamed) {
            if (closed) _error = LastErrorAsErrno();
            Discard();
            ThrowWriteFailure();
        }
        _temporaryName.clear();
        _listed.Release();
    } else if (_writable && !closed) {
        ThrowWriteFailure();
    }
    return 0;
}

// The folder is not held open on this host: an open folder could not be
// renamed or removed by anyone else while a file is written.
void TCStream::ReleaseFolder() {}

void TCStream::Discard() {
    ReleaseDescriptor();
    if (!_temporaryName.empty()) {
        ::DeleteFileW(WidePath(InFolder(_folderPath, _temporaryName)).c_str());
        _temporaryName.clear();
    }
    _listed.Release();
}

FileReadRefusal WhyFileCannotBeRead(const std::string& path) {
    if (path.empty()) return {false, SystemMessage(ENOENT)};
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return {false, SystemMessage(LastErrorAsErrno())};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {true, ""};
    const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {false, SystemMessage(LastErrorAsErrno())};
    const bool onDisk = ::GetFileType(file) == FILE_TYPE_DISK;
    ::CloseHandle(file);
    if (!onDisk) return {false, "Not a regular file"};
    // It opens now: it was replaced or made readable since the first try.
    return {false, "Changed while it was opened"};
}

}  // namespace pngbleed
