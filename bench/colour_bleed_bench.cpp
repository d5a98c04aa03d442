// The bleed pass and the whole BleedPixmap (copy in, pass, copy out) on
// sprites of the benchmark sets' sizes.

#include <benchmark/benchmark.h>

#include "bleed/colour_bleed.h"
#include "bench/bench_pixmaps.h"
#include "image/pixel_rows.h"

namespace pngbleed::bench {
namespace {

void BM_BleedTransparentEdges(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    PixmapRef sprite = MakeSpritePixmap(side, FORMAT_RGBA8888);
    PixelGrid grid(side, side);
    for (std::int32_t y = 0; y < side; ++y) ReadPixelRow(*sprite, y, grid.Row(y));
    // The pass only ever writes cells with alpha 0, so running it again on
    // its own result does the same work.
    for (auto _ : state) {
        BleedTransparentEdges(grid, side, side);
        benchmark::ClobberMemory();
    }
    CountPixels(state, static_cast<std::int64_t>(side) * side);
}
BENCHMARK(BM_BleedTransparentEdges)->Arg(128)->Arg(512)->Arg(2048);

void BM_BleedPixmap(benchmark::State& state) {
    const auto side = static_cast<std::int32_t>(state.range(0));
    const auto format = static_cast<std::int32_t>(state.range(1));
    PixmapRef sprite = MakeSpritePixmap(side, format);
    for (auto _ : state) {
        PixmapRef output = BleedPixmap(*sprite);
        benchmark::DoNotOptimize(output->pixels);
    }
    CountPixels(state, static_cast<std::int64_t>(side) * side);
}
BENCHMARK(BM_BleedPixmap)
    ->ArgNames({"side", "format"})
    ->Args({128, FORMAT_RGBA8888})
    ->Args({512, FORMAT_RGBA8888})
    ->Args({2048, FORMAT_RGBA8888})
    ->Args({512, FORMAT_RGB888})
    ->Args({512, FORMAT_BGRA8888})
    ->Args({512, FORMAT_I8});

}  // namespace
}  // namespace pngbleed::bench

BENCHMARK_MAIN();
