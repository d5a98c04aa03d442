#include "image/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "image/system_message.h"

namespace pngbleed {

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens the folder a replacement is written in. The temporary file is
// created, renamed and removed relative to it, so a folder moved or renamed
// while the file is written takes the file along, as it would a file written
// in place, and no temporary file is left behind.
int OpenFolder(const std::string& folder) {
#ifdef O_PATH
    constexpr int kFolderAccess = O_PATH;  // needs no read right on the folder
#else
    constexpr int kFolderAccess = O_RDONLY;
#endif
    return ::open(folder.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC);
}

// Creates a new file in the folder, named after target, in the way open()
// creates files (the umask applies to mode), so no process-wide state is
// touched. Each name is listed before the file is created, so that a signal
// that comes meanwhile finds it.
int CreateTemporaryIn(int folder, const std::string& folderPath, const std::string& target, mode_t mode,
                      std::string* created, TListedTemporaryFile* listedFile) {
    // Shared by every save in the process, so that no two temporaries of one run take one name.
    static std::atomic<unsigned> counter{0};
    bool shortName = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix =
            ".pngbleed-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
        // A target name near the length limit gets a temporary of its own.
        const std::string name = "." + (shortName ? std::string("tmp") : target) + suffix;
        TListedTemporaryFile listed(folder, folderPath, name);
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            listed.Created();
            *created = name;
            *listedFile = std::move(listed);
            return fd;
        }
        const int error = errno;
        listed.Release();
        errno = error;
        if (errno == ENAMETOOLONG && !shortName) {
            shortName = true;
            continue;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// On failure errno says why.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const ssize_t put = ::write(fd, data, count);
        if (put < 0 && errno == EINTR) continue;
        if (put == 0) errno = EIO;  // nothing stored and no reason given
        if (put <= 0) return false;
        data += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

std::shared_ptr<TCStream> TCStream::OpenFile(const std::string& path, const char* mode) {
    const std::string m = mode ? mode : "";
    if (m.empty() || path.empty()) return nullptr;
    if (m[0] == 'r') {
        // O_NONBLOCK keeps open() itself from waiting on a pipe; anything but
        // a regular file is turned away right after.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return std::shared_ptr<TCStream>(new TCStream(fd, false, info.st_size));
    }
    if (m[0] == 'w') {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return nullptr;
        auto stream = std::shared_ptr<TCStream>(new TCStream(fd, true, 0));
        stream->_inOrder = !CanSeek(fd);
        return stream;
    }
    return nullptr;
}

std::shared_ptr<TCStream> TCStream::OpenReplacing(const std::string& path) {
    if (path.empty()) return nullptr;
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return OpenFile(path, "wb");
    // A link keeps pointing where it did: the file it names is replaced.
    std::string target = path;
    struct stat link {};
    if (exists && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) return OpenFile(path, "wb");
        target = resolved;
        std::free(resolved);
    }

    const int folder = OpenFolder(FolderOf(target));
    if (folder < 0) return nullptr;
    std::string temporary;
    TListedTemporaryFile listed;
    // The old file's mode, or the one the umask gives a new file.
    const int fd = CreateTemporaryIn(folder, FolderOf(target), BaseNameOf(target),
                                     exists ? existing.st_mode & 07777 : 0666, &temporary, &listed);
    if (fd < 0) {
        const int error = errno;  // the caller may want to say why
        ::close(folder);
        errno = error;
        return nullptr;
    }
    if (exists) {
        // Best effort: only a privileged process may give the file away.
        [[maybe_unused]] const int owned = ::fchown(fd, existing.st_uid, existing.st_gid);
        ::fchmod(fd, existing.st_mode & 07777);
    }
    auto stream = Replacing(fd, FolderOf(target), std::move(temporary), std::move(listed), BaseNameOf(target), exists);
    stream->_folderFd = folder;
    return stream;
}

std::int64_t TCStream::ReadAt(NativeFile fd, void* buffer, std::size_t count, std::int64_t offset) {
    ssize_t got;
    do got = ::pread(fd, buffer, count, offset);
    while (got < 0 && errno == EINTR);
    return got;
}

bool TCStream::WriteAt(NativeFile fd, const void* buffer, std::size_t count, std::int64_t offset) {
    if (::lseek(fd, offset, SEEK_SET) < 0) return false;
    return WriteAll(fd, static_cast<const std::uint8_t*>(buffer), count);
}

bool TCStream::WriteInOrder(NativeFile fd, const void* buffer, std::size_t count) {
    return WriteAll(fd, static_cast<const std::uint8_t*>(buffer), count);
}

// A pipe, a FIFO, a socket or a terminal refuses lseek with ESPIPE.
bool TCStream::CanSeek(NativeFile fd) { return ::lseek(fd, 0, SEEK_CUR) >= 0; }

void TCStream::ReleaseDescriptor() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    _held = 0;
    _position = _size = _bufferStart = 0;
}

std::int32_t TCStream::Close() {
    if (_fd < 0) return 0;
    if (_writable && !FlushWriteBuffer()) {
        Discard();
        ThrowWriteFailure();
    }
    // A file that replaces another must be on disk before it takes the old
    // one's name, or a crash could leave neither. A new name has nothing to
    // lose, so it is not worth the wait. close() is where some file systems
    // report a failed write.
    const bool synced = !_replacesFile || ::fsync(_fd) == 0;
    if (!synced) _error = errno;
    const bool closed = ::close(_fd) == 0 && synced;
    if (!closed && synced) _error = errno;
    _fd = -1;
    ReleaseDescriptor();
    if (!_temporaryName.empty()) {
        const bool renamed = closed && ::renameat(_folderFd, _temporaryName.c_str(), _folderFd, _targetName.c_str()) == 0;
        if (!renamed) {
            if (closed) _error = errno;
            Discard();
            ThrowWriteFailure();
        }
        _temporaryName.clear();
        _listed.Release();
        ReleaseFolder();
    } else if (_writable && !closed) {
        ThrowWriteFailure();
    }
    return 0;
}

void TCStream::ReleaseFolder() {
    if (_folderFd >= 0) ::close(_folderFd);
    _folderFd = -1;
}

void TCStream::Discard() {
    ReleaseDescriptor();
    if (!_temporaryName.empty()) {
        ::unlinkat(_folderFd, _temporaryName.c_str(), 0);
        _temporaryName.clear();
    }
    _listed.Release();
    ReleaseFolder();
}

FileReadRefusal WhyFileCannotBeRead(const std::string& path) {
    if (path.empty()) return {false, SystemMessage(ENOENT)};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {false, SystemMessage(errno)};
    if (S_ISDIR(info.st_mode)) return {true, ""};
    if (!S_ISREG(info.st_mode)) return {false, "Not a regular file"};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {false, SystemMessage(errno)};
    ::close(fd);
    // It opens now: it was replaced or made readable since the first try.
    return {false, "Changed while it was opened"};
}

}  // namespace pngbleed
