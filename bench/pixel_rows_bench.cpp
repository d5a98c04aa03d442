// Row access against pixel-at-a-time access, per format.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_pixmaps.h"
#include "image/pixel_rows.h"

namespace pngbleed::bench {
namespace {

// An iteration over the whole square handles 512 × 512 = 262,144 pixels. The cast widens the first
// factor, so the product is formed in 64 bits even if the side grows.
constexpr std::int32_t kSide = 512;
constexpr std::int64_t kPixels = static_cast<std::int64_t>(kSide) * kSide;

// The sprite's pixels as a packed grid of ArgbPixel values.
std::vector<ArgbPixel> SpriteCells() {
    // The cells are always read from an RGBA8888 sprite, so the write benchmarks start from the
    // same input whatever format they store into.
    PixmapRef sprite = MakeSpritePixmap(kSide, FORMAT_RGBA8888);
    std::vector<ArgbPixel> cells(static_cast<std::size_t>(kPixels));
    for (std::int32_t y = 0; y < kSide; ++y) ReadPixelRow(*sprite, y, cells.data() + static_cast<std::size_t>(y) * kSide);
    return cells;
}

// One row buffer serves the whole image, so memory for a row of cells, not a whole grid, is what
// gets written.
void BM_ReadPixelRow(benchmark::State& state) {
    PixmapRef sprite = MakeSpritePixmap(kSide, static_cast<std::int32_t>(state.range(0)));
    std::vector<ArgbPixel> row(kSide);
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kSide; ++y) {
            ReadPixelRow(*sprite, y, row.data());
            // Each row overwrites the one before. The two barriers make the compiler treat the
            // buffer as read here; without them it could drop the stores of the earlier rows.
            benchmark::DoNotOptimize(row.data());
            benchmark::ClobberMemory();
        }
    }
    CountPixels(state, kPixels);
}

void BM_WritePixelRow(benchmark::State& state) {
    const std::vector<ArgbPixel> cells = SpriteCells();
    // The output is created once, before the timed loop, so neither its allocation nor the making
    // of the cells counts towards the result.
    PixmapRef output = Create(kSide, kSide, static_cast<std::int32_t>(state.range(0)), 4);
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kSide; ++y) WritePixelRow(*output, y, cells.data() + static_cast<std::size_t>(y) * kSide);
        benchmark::DoNotOptimize(output->pixels);
        benchmark::ClobberMemory();
    }
    CountPixels(state, kPixels);
}

// The per-pixel virtual calls that row access replaces, for comparison.
void BM_ReadPixel(benchmark::State& state) {
    // The setup mirrors BM_ReadPixelRow: same sprite, same row buffer and same barriers per row,
    // so the difference in time comes from the way the pixels are fetched.
    PixmapRef sprite = MakeSpritePixmap(kSide, static_cast<std::int32_t>(state.range(0)));
    std::vector<ArgbPixel> row(kSide);
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kSide; ++y) {
            for (std::int32_t x = 0; x < kSide; ++x) row[static_cast<std::size_t>(x)] = ReadPixel(*sprite, x, y);
            benchmark::DoNotOptimize(row.data());
            benchmark::ClobberMemory();
        }
    }
    CountPixels(state, kPixels);
}

void BM_WritePixel(benchmark::State& state) {
    const std::vector<ArgbPixel> cells = SpriteCells();
    PixmapRef output = Create(kSide, kSide, static_cast<std::int32_t>(state.range(0)), 4);
    for (auto _ : state) {
        // The pointer starts again at the first cell in each iteration and then advances once per
        // pixel. This works because the cells are packed row by row, the order in which the loops
        // visit them.
        const ArgbPixel* cell = cells.data();
        for (std::int32_t y = 0; y < kSide; ++y)
            for (std::int32_t x = 0; x < kSide; ++x) WritePixel(*output, x, y, *cell++);
        benchmark::DoNotOptimize(output->pixels);
        benchmark::ClobberMemory();
    }
    CountPixels(state, kPixels);
}

// Meant for Apply, which hands over the benchmark being registered; each Arg adds one run, and the
// function under test reads it back as state.range(0).
void AllFormats(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgName("format");
    for (std::int32_t format : {FORMAT_RGBA8888, FORMAT_BGRA8888, FORMAT_RGB888, FORMAT_BGR888, FORMAT_I8})
        benchmark->Arg(format);
}

BENCHMARK(BM_ReadPixelRow)->Apply(AllFormats);
BENCHMARK(BM_WritePixelRow)->Apply(AllFormats);
// The pixel-at-a-time runs take one format with alpha and one without. Their argument has the same
// name as in the row runs, so the results can be matched by format.
BENCHMARK(BM_ReadPixel)->ArgName("format")->Arg(FORMAT_RGBA8888)->Arg(FORMAT_RGB888);
BENCHMARK(BM_WritePixel)->ArgName("format")->Arg(FORMAT_RGBA8888)->Arg(FORMAT_RGB888);

}  // namespace
}  // namespace pngbleed::bench

BENCHMARK_MAIN();
