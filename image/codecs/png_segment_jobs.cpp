#include "image/codecs/png_segment_jobs.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "image/helper_threads.h"

namespace pngbleed {

namespace {

// Segments made by whichever thread claims them first, taken in order by
// the writing thread, which makes segments itself while it waits.
class SegmentQueue {
public:
    SegmentQueue(std::size_t count, const SegmentWork& work) : _work(work), _slots(count) {}

    // A helper's loop: makes segments until none is left or Stop.
    void Work() {
        while (MakeNext()) {
        }
    }
    void Stop() { _stopped = true; }

    // Segment index once made; false when it could not be.
    bool Take(std::size_t index, DeflatedSegment& out) {
        for (;;) {
            {
                std::unique_lock lock(_mutex);
                if (_slots[index].ready) break;
            }
            if (MakeNext()) continue;
            std::unique_lock lock(_mutex);
            _made.wait(lock, [&] { return _slots[index].ready; });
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
    bool MakeNext() {
        if (_stopped) return false;
        const std::size_t index = _next.fetch_add(1);
        if (index >= _slots.size()) return false;
        DeflatedSegment segment;
        bool ok = false;
        try {
            ok = _work(index, segment);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        {
            std::lock_guard lock(_mutex);
            _slots[index] = {std::move(segment), true, ok};
        }
        _made.notify_all();
        return true;
    }

    const SegmentWork& _work;
    std::vector<Slot> _slots;
    std::atomic<std::size_t> _next{0};
    std::atomic<bool> _stopped{false};
    std::mutex _mutex;
    std::condition_variable _made;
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

}  // namespace

PngEncodeStatus RunSegments(std::size_t count, int jobs, const SegmentWork& work, const SegmentTaker& take) {
    SegmentQueue queue(count, work);
    const int segments = static_cast<int>(std::min<std::size_t>(count, 1 << 20));
    const HelperReservation reserved(std::min(jobs, segments) - 1, jobs - 1);
    const Helpers helpers(queue, reserved.Count());
    for (std::size_t i = 0; i < count; ++i) {
        DeflatedSegment segment;
        if (!queue.Take(i, segment)) return PngEncodeStatus::OutOfMemory;
        if (!take(i, segment)) return PngEncodeStatus::Refused;
    }
    return PngEncodeStatus::Written;
}

PngEncodeStatus WriteSegmentsAsIdat(std::size_t count, int jobs, const SegmentWork& work, PngIdatTarget& target) {
    std::uint32_t adler = 1;
    const SegmentTaker take = [&](std::size_t index, DeflatedSegment& segment) {
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, segment.adler, static_cast<z_off_t>(segment.filteredBytes)));
        if (index + 1 == count)
            for (int shift = 24; shift >= 0; shift -= 8) segment.bytes.push_back(static_cast<std::uint8_t>(adler >> shift));
        return target.WriteIdat(segment.bytes.data(), segment.bytes.size());
    };
    return RunSegments(count, jobs, work, take);
}

}  // namespace pngbleed
