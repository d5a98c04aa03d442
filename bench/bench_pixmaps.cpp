#include "bench/bench_pixmaps.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "bench/sprites.h"

namespace pngbleed::bench {

PixmapRef MakeSpritePixmap(std::int32_t side, std::int32_t format, std::uint64_t seed) {
    // Drawing a large sprite takes longer than most benchmarks run, and
    // several benchmarks share one, so each is drawn once per process.
    static std::map<std::pair<std::int32_t, std::uint64_t>, PixmapRef> drawn;
    PixmapRef& sprite = drawn[{side, seed}];
    if (!sprite) {
        const std::vector<std::uint8_t> rgba = MakeSprite(side, side, seed);
        sprite = Create(side, side, FORMAT_RGBA8888, 4);
        for (std::int32_t y = 0; y < side; ++y)
            std::memcpy(sprite->PixelPtr(0, y), rgba.data() + static_cast<std::size_t>(y) * side * 4,
                        static_cast<std::size_t>(side) * 4);
    }
    // A copy even in the sprite's own format, so no two benchmarks share pixels.
    return format == FORMAT_RGBA8888 ? sprite->Copy() : sprite->Convert(format);
}

void CountPixels(benchmark::State& state, std::int64_t pixelsPerIteration) {
    state.counters["time/px"] = benchmark::Counter(static_cast<double>(pixelsPerIteration),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * pixelsPerIteration);
}

}  // namespace pngbleed::bench
