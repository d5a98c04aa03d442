#pragma once

#include <cstdint>

#include <benchmark/benchmark.h>

#include "image/pixmap.h"

namespace pngbleed::bench {

// A side × side sprite (see sprites.h) stored in format, rows aligned to 4.
PixmapRef MakeSpritePixmap(std::int32_t side, std::int32_t format, std::uint64_t seed = 1);

// Reports CPU time per pixel as the counter "time/px" (shown with an SI
// prefix: 1.5ns, 450ps) and as items_per_second, which run-bench turns
// into nanoseconds per pixel.
void CountPixels(benchmark::State& state, std::int64_t pixelsPerIteration);

}  // namespace pngbleed::bench
