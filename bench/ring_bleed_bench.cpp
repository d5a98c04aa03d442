// Bleeding several rings on a 4096 × 4096 sprite sheet: the cost per pixel
// must stay flat as the number of rings grows, because each ring works only
// on its own frontier of pixels.

#include <benchmark/benchmark.h>

#include "bench/bench_pixmaps.h"
#include "bleed/bleed_settings.h"
#include "bleed/colour_bleed.h"
#include "tests/support/ring_pixmaps.h"

namespace pngbleed::bench {
namespace {

constexpr std::int32_t kSheetSide = 4096;
constexpr std::int32_t kSpriteSide = 256;

// 16 × 16 different sprites, each with its transparent border.
PixmapRef MakeSpriteSheet() {
    PixmapRef sheet = Create(kSheetSide, kSheetSide, FORMAT_RGBA8888, 4);
    std::uint64_t seed = 1;
    for (std::int32_t y = 0; y < kSheetSide; y += kSpriteSide)
        for (std::int32_t x = 0; x < kSheetSide; x += kSpriteSide)
            sheet->Paste(*MakeSpritePixmap(kSpriteSide, FORMAT_RGBA8888, seed++), x, y);
    return sheet;
}

void BM_BleedPixmapRings(benchmark::State& state) {
    static const PixmapRef sheet = MakeSpriteSheet();
    const int rings = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PixmapRef output = testing::BleedPixmapRings(*sheet, rings);
        benchmark::DoNotOptimize(output->pixels);
    }
    CountPixels(state, static_cast<std::int64_t>(kSheetSide) * kSheetSide);
}
BENCHMARK(BM_BleedPixmapRings)->ArgName("rings")->Arg(1)->Arg(2)->Arg(4)->Arg(16)->Arg(kAllRings)->Unit(benchmark::kMillisecond);

// The default one-ring bleed on the same sheet, for comparison.
void BM_BleedPixmapSheet(benchmark::State& state) {
    static const PixmapRef sheet = MakeSpriteSheet();
    for (auto _ : state) {
        PixmapRef output = BleedPixmap(*sheet);
        benchmark::DoNotOptimize(output->pixels);
    }
    CountPixels(state, static_cast<std::int64_t>(kSheetSide) * kSheetSide);
}
BENCHMARK(BM_BleedPixmapSheet)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pngbleed::bench

BENCHMARK_MAIN();
