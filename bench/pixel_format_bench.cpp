// The run converters on one row of a large sprite.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_pixmaps.h"
#include "image/pixel_format.h"

namespace pngbleed::bench {
namespace {

constexpr std::int32_t kRun = 2048;

void BM_ConvertPixelRun(benchmark::State& state) {
    const auto from = static_cast<std::int32_t>(state.range(0));
    const auto to = static_cast<std::int32_t>(state.range(1));
    PixmapRef sprite = MakeSpritePixmap(kRun, from);
    // A row through the sprite's middle, so it holds edges and holes.
    const std::uint8_t* source = sprite->PixelPtr(0, kRun / 2);
    std::vector<std::uint8_t> destination(static_cast<std::size_t>(kRun) * 4);
    for (auto _ : state) {
        ConvertPixelRun(source, from, destination.data(), to, kRun);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    CountPixels(state, kRun);
}
BENCHMARK(BM_ConvertPixelRun)
    ->ArgNames({"from", "to"})
    ->Args({FORMAT_RGBA8888, FORMAT_RGBA8888})
    ->Args({FORMAT_RGB888, FORMAT_RGB888})
    ->Args({FORMAT_RGB888, FORMAT_RGBA8888})
    ->Args({FORMAT_BGRA8888, FORMAT_RGBA8888})
    ->Args({FORMAT_I8, FORMAT_RGBA8888})
    ->Args({FORMAT_RGBA8888, FORMAT_RGB888})
    ->Args({FORMAT_RGBA8888, FORMAT_BGRA8888})
    ->Args({FORMAT_RGBA8888, FORMAT_I8})
    ->Args({FORMAT_RGB888, FORMAT_BGR888})      // through the hub format
    ->Args({FORMAT_BGRA8888, FORMAT_RGB888});  // through the hub format

}  // namespace
}  // namespace pngbleed::bench

BENCHMARK_MAIN();
