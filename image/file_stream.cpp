/*
 * Buffers file access through one 64 KiB block, which caches data on a read stream and gathers
 * pending bytes on a writable one. _position is the logical place in the file, while _bufferStart
 * and _held say which file range the block covers. Writes reach the file through Store, either at
 * a given offset or strictly in order. A failed store leaves its errno in _error, from which Seek
 * and Flush build the exception they raise.
 */
#include "image/file_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "image/system_message.h"

namespace pngbleed {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A position of 3,000,000,000 is reported as 2,147,483,647; the 64-bit members keep the true
// value.
std::int32_t Clamp32(std::int64_t value) { return static_cast<std::int32_t>(std::min(value, kInt32Max)); }

}  // namespace

TCStream::TCStream(NativeFile fd, bool writable, std::int64_t size)
    : _fd(fd), _writable(writable), _size(size), _block(std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize)) {}

TCStream::~TCStream() {
    // A stream that still has its temporary name is discarded, not closed, so abandoning a
    // replacement takes a different path from ending a plain stream.
    if (!_temporaryName.empty()) {
        Discard();
    } else if (IsOpen()) {
        try {
            Close();
        } catch (const TStreamException&) {
            // A destructor cannot report the failure; the bytes are lost either way.
        }
    }
}

std::shared_ptr<TCStream> TCStream::Replacing(NativeFile fd, const std::string& folder, std::string temporary,
                                              TListedTemporaryFile listed, const std::string& target, bool replaces) {
    auto stream = std::shared_ptr<TCStream>(new TCStream(fd, true, 0));
    stream->_folderPath = folder;
    stream->_temporaryName = std::move(temporary);
    stream->_listed = std::move(listed);
    stream->_targetName = target;
    stream->_replacesFile = replaces;
    return stream;
}

std::string TCStream::TemporaryPath() const {
    return _temporaryName.empty() ? std::string() : _folderPath + "/" + _temporaryName;
}

std::int32_t TCStream::Read(void* buffer, std::int32_t count) {
    if (!IsOpen() || _writable || count <= 0) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int32_t done = 0;
    while (done < count) {
        // With a full block starting at 0 and _position at 65,530, a request for 10 bytes copies
        // 6, refills the block from 65,536 and copies the other 4.
        const std::int64_t bufferEnd = _bufferStart + static_cast<std::int64_t>(_held);
        if (_position >= _bufferStart && _position < bufferEnd) {
            const std::int64_t available = bufferEnd - _position;
            const auto take = static_cast<std::int32_t>(std::min<std::int64_t>(available, count - done));
            std::memcpy(out + done, _block.get() + (_position - _bufferStart), static_cast<std::size_t>(take));
            done += take;
            _position += take;
            continue;
        }
        // Large requests skip the buffer and go straight into the caller's memory.
        if (count - done >= static_cast<std::int32_t>(kBlockSize)) {
            const std::int64_t got = ReadAt(_fd, out + done, static_cast<std::size_t>(count - done), _position);
            if (got <= 0) break;
            done += static_cast<std::int32_t>(got);
            _position += got;
            continue;
        }
        const std::int64_t got = ReadAt(_fd, _block.get(), kBlockSize, _position);
        if (got <= 0) {
            // The failed read was aimed at the block, so its old range must no longer match a
            // later position.
            _held = 0;
            break;
        }
        _held = static_cast<std::size_t>(got);
        _bufferStart = _position;
    }
    return done;
}

// On false, errno holds the cause, and callers must copy it before anything else can change it.
bool TCStream::Store(const void* buffer, std::size_t count, std::int64_t offset) {
    if (!_inOrder) return WriteAt(_fd, buffer, count, offset);
    // The bytes before offset are gone already, and a gap cannot be left.
    if (offset != _sent) {
        errno = ESPIPE;
        return false;
    }
    if (!WriteInOrder(_fd, buffer, count)) return false;
    _sent += static_cast<std::int64_t>(count);
    return true;
}

bool TCStream::FlushWriteBuffer() {
    if (_held == 0) return true;
    // On failure _held is kept, so the pending bytes stay in the block for the next flush.
    if (!Store(_block.get(), _held, _bufferStart)) {
        _error = errno;
        return false;
    }
    _held = 0;
    _bufferStart = _position;
    return true;
}

std::int32_t TCStream::Write(const void* buffer, std::int32_t count) {
    if (!IsOpen() || !_writable || count <= 0) return 0;
    if (_held == 0) _bufferStart = _position;
    // Flushing first keeps file order and leaves the block empty for a direct write. With 65,000
    // bytes held, 536 more still fit, but 1,000 more force a flush.
    if (_held + static_cast<std::size_t>(count) > kBlockSize && !FlushWriteBuffer()) return 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    if (static_cast<std::size_t>(count) >= kBlockSize) {
        if (!Store(in, static_cast<std::size_t>(count), _position)) {
            _error = errno;
            return 0;
        }
    } else {
        if (_held == 0) _bufferStart = _position;
        std::memcpy(_block.get() + _held, in, static_cast<std::size_t>(count));
        _held += static_cast<std::size_t>(count);
    }
    _position += count;
    // Overwriting earlier bytes after a seek back must not shrink the size.
    _size = std::max(_size, _position);
    return count;
}

std::int32_t TCStream::Pos() { return IsOpen() ? Clamp32(_position) : 0; }

std::int32_t TCStream::Size() { return IsOpen() ? Clamp32(_size) : 0; }

std::int32_t TCStream::Seek(std::int32_t offset) {
    if (!IsOpen()) return 0;
    // Pending bytes belong at the old position and the block holds a single contiguous run, so
    // they must go out before _position moves.
    if (_writable && !FlushWriteBuffer()) ThrowWriteFailure();
    // A read stream stays within its data, so a seek past the end reads as
    // end of data rather than as a failed read.
    _position = _writable ? std::max<std::int64_t>(offset, 0) : std::clamp<std::int64_t>(offset, 0, _size);
    // A read stream keeps _bufferStart, so seeking back inside the cached block needs no new read.
    if (_writable) _bufferStart = _position;
    return Clamp32(_position);
}

std::int32_t TCStream::Flush() {
    if (IsOpen() && _writable && !FlushWriteBuffer()) ThrowWriteFailure();
    return 0;
}

std::string TCStream::WriteFailureMessage() { return _error ? SystemMessage(_error) : ""; }

void TCStream::ThrowWriteFailure() { throw TStreamWriteException(WriteFailureMessage()); }

}  // namespace pngbleed
