#include "image/codecs/png_segmented_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "image/codecs/png_segment_deflate.h"
#include "image/codecs/png_colour_io.h"
#include "image/codecs/png_stream.h"
#include "image/codecs/png_write_session.h"
#include "image/stream_open.h"
#include "image/system_message.h"

namespace pngbleed {

namespace {

// Helper threads of all segmented encodes in the process. Each encode runs
// on the thread that called it, one of the -j workers, and borrows at most
// jobs - 1 helpers from this shared count: one large entry alone gets every
// core, and several at once never run more than twice jobs threads between
// them. The work is the same however it is shared, so a busy machine only
// delays the helpers, never wastes them.
std::atomic<int> gHelpersRunning{0};

class HelperReservation {
public:
    HelperReservation(int wanted, int limit) {
        int running = gHelpersRunning.load();
        do {
            _count = std::clamp(limit - running, 0, std::max(wanted, 0));
        } while (_count > 0 && !gHelpersRunning.compare_exchange_weak(running, running + _count));
    }
    ~HelperReservation() { gHelpersRunning -= _count; }
    HelperReservation(const HelperReservation&) = delete;
    HelperReservation& operator=(const HelperReservation&) = delete;
    int Count() const { return _count; }

private:
    int _count = 0;
};

// Segments deflated by whichever thread claims them first, taken in order
// by the writing thread, which deflates segments itself while it waits.
class SegmentQueue {
public:
    SegmentQueue(const SegmentPlan& plan, const PngSampleRows& rows)
        : _plan(plan), _rows(rows), _slots(plan.segmentCount) {}

    // A helper's loop: deflates segments until none is left or Stop.
    void Work() {
        while (DeflateNext()) {
        }
    }
    void Stop() { _stopped = true; }

    // Segment index once deflated; false when it could not be (no memory).
    bool Take(std::size_t index, DeflatedSegment& out) {
        for (;;) {
            {
                std::unique_lock lock(_mutex);
                if (_slots[index].ready) break;
            }
            if (DeflateNext()) continue;
            std::unique_lock lock(_mutex);
            _deflated.wait(lock, [&] { return _slots[index].ready; });
            break;
        }
        std::lock_guard lock(_mutex);
        out = std::move(_slots[index].segment);
        return _slots[index].ok;
    }

private:
    struct Slot {
        DeflatedSegment segment;
        bool ready = false;
        bool ok = false;
    };

    // false when no segment was left to claim.
    bool DeflateNext() {
        if (_stopped) return false;
        const std::size_t index = _next.fetch_add(1);
        if (index >= _slots.size()) return false;
        DeflatedSegment segment;
        bool ok = false;
        try {
            ok = DeflateSegment(_plan, FilterSegment(_plan, _rows, index), index, segment);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        {
            std::lock_guard lock(_mutex);
            _slots[index] = {std::move(segment), true, ok};
        }
        _deflated.notify_all();
        return true;
    }

    const SegmentPlan& _plan;
    const PngSampleRows& _rows;
    std::vector<Slot> _slots;
    std::atomic<std::size_t> _next{0};
    std::atomic<bool> _stopped{false};
    std::mutex _mutex;
    std::condition_variable _deflated;
};

// Helper threads on a queue; on the way out, however it is left, they stop
// after their current segment and are joined.
class Helpers {
public:
    Helpers(SegmentQueue& queue, int count) : _queue(queue) {
        for (int i = 0; i < count; ++i) _threads.emplace_back([&queue] { queue.Work(); });
    }
    ~Helpers() { _queue.Stop(); }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

private:
    SegmentQueue& _queue;
    std::vector<std::jthread> _threads;  // joined after Stop, by their destructors
};

// The libpng islands: an error inside libpng, or a callback leaving it,
// longjmps back to the setjmp here. Nothing in these frames has a destructor.
// The header goes through png_write_info, so chunks set on info before it
// are written the way libpng's own encode writes them.
bool WritePngHeader(png_structp png, png_infop info, const TPixmap* pixmap, int colourType,
                    const PngColourChunks* colour) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, nullptr, PngWriteCallback, PngFlushCallback);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixmap->width), static_cast<png_uint_32>(pixmap->height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colour) SetPngColourChunks(png, info, *colour, colourType);
    png_write_info(png, info);
    return true;
}

bool WritePngChunk(png_structp png, const char* type, const std::uint8_t* data, std::size_t size) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(type), data, size);
    return true;
}

// libpng's reason after a failure, or the stream failure that caused it, raised.
SaveResult Refused(const PngWriteStructs& structs) {
    if (std::exception_ptr thrown = TakePendingPngException()) std::rethrow_exception(thrown);
    return Unsaved(structs.messages.error);
}

void AppendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

bool WantsSegmentedEncode(const TPixmap& pixmap, std::size_t threshold) {
    if (!IsKnownFormat(pixmap.format) || pixmap.width <= 0 || pixmap.height <= 0) return false;
    const PngSampleRows rows(pixmap);
    return (rows.RowBytes() + 1) * static_cast<std::size_t>(pixmap.height) >= threshold;
}

int SavePixmapToPNGSegmented(const TPixmap& pixmap, const StreamUrl& url, int compression, int jobs,
                             std::size_t segmentBytes) {
    return SavePixmapToPNGSegmentedWithReason(pixmap, url, compression, jobs, segmentBytes).saved ? 1 : 0;
}

SaveResult SavePixmapToPNGSegmentedWithReason(const TPixmap& pixmap, const StreamUrl& url, int compression, int jobs,
                                              std::size_t segmentBytes, const PngColourChunks* colour) {
    const int level = std::clamp(compression, 0, 9);
    // Codes beyond the format table have no byte size to address pixels by.
    if (!IsKnownFormat(pixmap.format)) return Unsaved("unknown pixel format " + std::to_string(pixmap.format));
    if (pixmap.width < 0 || pixmap.height < 0) return Unsaved("negative size");
    const PngSampleRows rows(pixmap);

    errno = 0;
    StreamRef stream = OpenForWriting(url);
    if (!stream) return Unsaved(WhyNotOpened(errno));
    WriteSession session(std::move(stream));
    {
        PngWriteStructs structs;
        if (!structs.png || !structs.info) return Unsaved(SystemMessage(ENOMEM));
        // libpng checks the sides here, before anything is allocated for them.
        if (!WritePngHeader(structs.png, structs.info, &pixmap, rows.ColourType(), colour)) return Refused(structs);

        const SegmentPlan plan = PlanSegments(static_cast<std::uint32_t>(pixmap.width),
                                              static_cast<std::uint32_t>(pixmap.height), rows.BytesPerPixel(), level,
                                              segmentBytes);
        SegmentQueue queue(plan, rows);
        const int segments = static_cast<int>(std::min<std::size_t>(plan.segmentCount, 1 << 20));
        const HelperReservation reserved(std::min(jobs, segments) - 1, jobs - 1);
        const Helpers helpers(queue, reserved.Count());

        std::uint32_t adler = 1;
        for (std::size_t i = 0; i < plan.segmentCount; ++i) {
            DeflatedSegment segment;
            if (!queue.Take(i, segment)) return Unsaved(SystemMessage(ENOMEM));
            adler = static_cast<std::uint32_t>(
                adler32_combine(adler, segment.adler, static_cast<z_off_t>(segment.filteredBytes)));
            if (i + 1 == plan.segmentCount) AppendBigEndian(segment.bytes, adler);
            if (!WritePngChunk(structs.png, "IDAT", segment.bytes.data(), segment.bytes.size()))
                return Refused(structs);
        }
        if (!WritePngChunk(structs.png, "IEND", nullptr, 0)) return Refused(structs);
    }
    session.Finish();
    return {true, ""};
}

}  // namespace pngbleed
