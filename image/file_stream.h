#pragma once

#include <memory>
#include <string>

#include "image/stream.h"
#include "image/temporary_file_list.h"

namespace pngbleed {

// A byte stream over a file, buffered in blocks.
//
// Mode "rb" opens an existing regular file for reading; its size is measured
// once at open. Anything else (a folder, a pipe, a device) cannot be opened
// for reading, so a load never blocks on a pipe that nobody writes.
//
// Mode "wb" creates the file or truncates it, as fopen does. An output that
// cannot seek (a pipe, a FIFO, a terminal) is written in order: the bytes
// go out as they come, each after the one before, and only a seek back to
// bytes already sent fails ("Illegal seek").
//
// OpenReplacing writes into a temporary file beside the target and renames
// it over the target only when Close has stored every byte; Discard, or
// destruction without Close, removes the temporary file and leaves the old
// file untouched. The temporary file is listed in the process's list of
// temporary files (see temporary_file_list.h) from just before it is
// created until it is renamed or removed. The folder is held open while the file is written, so a
// folder moved meanwhile takes the new file along. A target that exists and
// is not a regular file (a device such as /dev/full) is written directly; a
// symbolic link is kept and the file it names is replaced.
//
// Paths are UTF-8 text. The buffering is shared; opening, positioned reads
// and writes, closing and the final rename are the platform's.
class TCStream : public TStream {
public:
    static std::shared_ptr<TCStream> OpenFile(const std::string& path, const char* mode);
    static std::shared_ptr<TCStream> OpenReplacing(const std::string& path);

    ~TCStream() override;
    TCStream(const TCStream&) = delete;
    TCStream& operator=(const TCStream&) = delete;

    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int32_t Pos() override;
    std::int32_t Size() override;
    std::int32_t Seek(std::int32_t offset) override;
    std::int32_t Flush() override;
    std::int32_t Close() override;
    void Discard() override;
    std::string WriteFailureMessage() override;

    // The temporary file a replacing stream is writing, empty otherwise.
    std::string TemporaryPath() const;

private:
#ifdef _WIN32
    using NativeFile = void*;  // a HANDLE; INVALID_HANDLE_VALUE for none
    static inline const NativeFile kNoFile = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
#else
    using NativeFile = int;
    static constexpr NativeFile kNoFile = -1;
#endif

    TCStream(NativeFile fd, bool writable, std::int64_t size);
    bool FlushWriteBuffer();
    [[noreturn]] void ThrowWriteFailure();
    void ReleaseDescriptor();
    void ReleaseFolder();
    bool IsOpen() const { return _fd != kNoFile; }
    // A stream writing the temporary file fd, named temporary in folder,
    // that Close renames to target.
    static std::shared_ptr<TCStream> Replacing(NativeFile fd, const std::string& folder, std::string temporary,
                                               TListedTemporaryFile listed, const std::string& target, bool replaces);
    // Bytes read at offset (0 at the end, negative on an error), a complete
    // write at offset, and a complete write where an output that cannot seek
    // stands. On failure errno says why.
    static std::int64_t ReadAt(NativeFile fd, void* buffer, std::size_t count, std::int64_t offset);
    static bool WriteAt(NativeFile fd, const void* buffer, std::size_t count, std::int64_t offset);
    static bool WriteInOrder(NativeFile fd, const void* buffer, std::size_t count);
    static bool CanSeek(NativeFile fd);
    // Writes count bytes at offset, in order on an output that cannot seek.
    bool Store(const void* buffer, std::size_t count, std::int64_t offset);

    NativeFile _fd = kNoFile;
    bool _writable = false;
    std::int64_t _size = 0;
    std::int64_t _position = 0;  // logical position of the caller
    // Reading: the block holds file bytes [_bufferStart, _bufferStart + _held).
    // Writing: it holds _held bytes not yet written, which start at _bufferStart.
    // It is never cleared: only bytes read or written into it are touched.
    std::unique_ptr<std::uint8_t[]> _block;
    std::size_t _held = 0;
    std::int64_t _bufferStart = 0;
    // An output that cannot seek, and how many bytes have gone out to it.
    bool _inOrder = false;
    std::int64_t _sent = 0;
    // A replacing stream: the folder it writes in (held open on POSIX), and
    // the names of the temporary file and of the target within it.
    int _folderFd = -1;
    std::string _folderPath;
    std::string _temporaryName;
    std::string _targetName;
    bool _replacesFile = false;
    TListedTemporaryFile _listed;
    // errno of the last failed write, flush, sync, close or rename.
    int _error = 0;
};

// Why TCStream::OpenFile(path, "rb") gives none: the path is a folder, or
// the system's message for it ("No such file or directory", "Permission
// denied", or "Not a regular file" for a device or pipe).
struct FileReadRefusal {
    bool isFolder = false;
    std::string message;
};
FileReadRefusal WhyFileCannotBeRead(const std::string& path);

}  // namespace pngbleed
