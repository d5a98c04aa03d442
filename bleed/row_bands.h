#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "image/ordered_work.h"

namespace pngbleed {

// An image's rows cut into bands of whole rows for the -j workers: band k
// is rows Top(k) to End(k) - 1. Small images stay one band, since a thread
// costs more than it saves there; a large one gets a few bands a job, so
// that a helper that starts late still finds work.
struct RowBands {
    // About this many pixels a band at the least.
    static constexpr std::int64_t kLeastPixels = std::int64_t{1} << 18;
    static constexpr int kBandsPerJob = 4;

    std::int32_t height = 0;
    std::int32_t rowsPerBand = 1;
    std::size_t count = 1;

    static RowBands Cut(std::int32_t width, std::int32_t height, int jobs) {
        if (jobs <= 1 || width <= 0 || height <= 1) return {height, std::max(height, 1), 1};
        const std::int64_t pixels = std::int64_t{width} * height;
        const std::int64_t wanted =
            std::clamp<std::int64_t>(pixels / kLeastPixels, 1, std::int64_t{kBandsPerJob} * jobs);
        const auto rows = static_cast<std::int32_t>((height + wanted - 1) / wanted);
        return {height, rows, static_cast<std::size_t>((height + rows - 1) / rows)};
    }

    std::int32_t Top(std::size_t k) const { return static_cast<std::int32_t>(k) * rowsPerBand; }
    std::int32_t End(std::size_t k) const { return std::min(height, Top(k) + rowsPerBand); }
};

// Runs work(top, end) for every band, on the calling thread and the helpers
// it can borrow for jobs. When a band throws, the bands not yet begun are
// skipped and its exception is rethrown once every thread has stopped.
template <class Work>
void ForEachBand(const RowBands& bands, int jobs, Work&& work) {
    if (bands.count == 1) return work(bands.Top(0), bands.End(0));
    RunOrderedWork(
        bands.count, jobs, WorkThreads::CallerAndHelpers,
        [&](std::size_t k) { work(bands.Top(k), bands.End(k)); }, [](std::size_t) { return true; });
}

}  // namespace pngbleed
