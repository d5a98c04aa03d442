/*
 * Copies a file in blocks through the stream layer and closes the destination only once the byte
 * count matches the source's size. Until then a guard discards the new data on every way out,
 * early return or exception.
 */
#include "image/stream_copy.h"

#include <cerrno>
#include <vector>

#include "image/stream_exceptions.h"
#include "image/stream_open.h"
#include "image/system_message.h"

namespace pngbleed {

namespace {

constexpr std::int32_t kBlock = 1 << 16;

std::string WhyNotOpened(int error) { return error ? SystemMessage(error) : "cannot be opened"; }

// Leaves an unfinished replacement without touching the destination.
class DiscardUnlessClosed {
public:
    explicit DiscardUnlessClosed(TStream& stream) : _stream(stream) {}
    ~DiscardUnlessClosed() {
        if (_open) _stream.Discard();
    }
    void Closed() { _open = false; }
    DiscardUnlessClosed(const DiscardUnlessClosed&) = delete;
    DiscardUnlessClosed& operator=(const DiscardUnlessClosed&) = delete;

private:
    TStream& _stream;
    bool _open = true;
};

}  // namespace

std::string CopyFileReplacing(const std::string& from, const std::string& to) {
    // Cleared so that an error left by an earlier call is not reported as the reason for this one.
    errno = 0;
    StreamRef source = OpenForReading(from);
    if (!source) return WhyNotOpened(errno);
    errno = 0;
    StreamRef destination = OpenForWriting(to);
    if (!destination) return WhyNotOpened(errno);
    DiscardUnlessClosed guard(*destination);
    std::vector<std::uint8_t> block(kBlock);
    std::int64_t copied = 0;
    // Only read failures are caught; a write exception passes to the caller, and the guard
    // discards on the way.
    try {
        for (;;) {
            const std::int32_t got = source->Read(block.data(), kBlock);
            if (got <= 0) break;
            destination->WriteBytes(block.data(), got);
            copied += got;
        }
    } catch (const TStreamReadException&) {
        copied = -1;
    }
    // A read that fails looks like the end of the data: only the whole file
    // is a copy.
    if (copied != source->Size()) return "cannot read the whole source";
    source->Close();
    // Disarmed before Close, so a Close that throws is not followed by Discard.
    guard.Closed();
    destination->Close();
    return "";
}

}  // namespace pngbleed
