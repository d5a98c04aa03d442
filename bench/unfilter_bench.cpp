// The PNG row unfilter on each path (scalar, SSE2, AVX2), per filter and
// pixel size, on sprite rows filtered as the writer filters them. PNG files
// named on the command line are timed too, every row as its encoder
// filtered it:
//   unfilter_bench bench/data/atlas/atlas_000.png

#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/sprites.h"
#include "image/codecs/png/png_row_filter.h"
#include "image/codecs/png/png_unfilter.h"
#include "image/codecs/png/png_chunk_reader.h"

namespace pngbleed::bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Indexed together with kPathNames, so the two must keep the same order.
constexpr UnfilterPath kPaths[] = {UnfilterPath::Scalar, UnfilterPath::Sse2, UnfilterPath::Avx2};
constexpr const char* kPathNames[] = {"scalar", "sse2", "avx2"};
// Indexed by the filter type byte that PNG puts before each row, 0 to 4.
constexpr const char* kFilterNames[] = {"none", "sub", "up", "average", "paeth"};

// Rows as a decoder finds them after the inflate: each a filter type byte
// and rowBytes filtered bytes.
struct FilteredImage {
    // Leaves out the filter type byte, so rows in data lie rowBytes + 1 apart and data holds
    // (rowBytes + 1) × height bytes.
    std::size_t rowBytes = 0;
    // The distance in bytes to the matching byte of the pixel on the left, at least 1 even when
    // pixels are smaller than a byte.
    unsigned bpp = 0;
    std::uint32_t height = 0;
    Bytes data;
};

// Reports CPU time per unfiltered byte as the counter "time/B".
void CountBytes(benchmark::State& state, std::size_t bytesPerIteration) {
    // The rate flag multiplies by the iteration count and divides by the time; the invert flag
    // then turns bytes per second into seconds per byte.
    state.counters["time/B"] = benchmark::Counter(static_cast<double>(bytesPerIteration),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytesPerIteration));
}

void UnfilterImage(benchmark::State& state, UnfilterPath path, const FilteredImage& image) {
    Bytes out(image.rowBytes * image.height);
    for (auto _ : state) {
        // The first row has no row above it, so each pass over the image starts from null again.
        const std::uint8_t* previous = nullptr;
        for (std::uint32_t y = 0; y < image.height; ++y) {
            const std::uint8_t* row = image.data.data() + y * (image.rowBytes + 1);
            std::uint8_t* rowOut = out.data() + y * image.rowBytes;
            // A failed row ends the benchmark with an error, and the return skips the byte counts.
            if (!UnfilterRowWith(path, row[0], row + 1, rowOut, previous, image.rowBytes, image.bpp)) {
                state.SkipWithError("bad filter type");
                return;
            }
            // Filters refer to the unfiltered row above, so this points into the output, not into
            // data, and the rows must be handled from top to bottom.
            previous = rowOut;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state, image.rowBytes * image.height);
}

// A 1024 × 256 sprite, RGBA (4 bytes a pixel) or laid over a background
// as RGB (3), every row filtered with one filter.
FilteredImage SpriteRows(unsigned bpp, int filterType) {
    constexpr std::int32_t kWidth = 1024, kHeight = 256;
    // The fixed seed gives each path the same pixels, so their times can be compared.
    const Bytes pixels = bpp == 4 ? MakeSprite(kWidth, kHeight, 1) : MakeOpaqueScene(kWidth, kHeight, 1);
    FilteredImage image{static_cast<std::size_t>(kWidth) * bpp, bpp, kHeight, {}};
    image.data.resize((image.rowBytes + 1) * kHeight);
    // PNG treats the row above the first one as zeros. The filter gets them as a real row here,
    // where UnfilterImage passes null.
    const Bytes zeros(image.rowBytes, 0);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        const std::uint8_t* row = pixels.data() + y * image.rowBytes;
        const std::uint8_t* above = y == 0 ? zeros.data() : row - image.rowBytes;
        // libpng's filter flags are consecutive bits starting with PNG_FILTER_NONE, so the shift
        // selects exactly one filter: type 4 turns 0x08 into 0x80, the Paeth flag.
        FilterPngRow(row, above, image.rowBytes, bpp, PNG_FILTER_NONE << filterType,
                     image.data.data() + y * (image.rowBytes + 1));
    }
    return image;
}

// The inflated IDAT data of a non-interlaced PNG file, or nothing.
FilteredImage ReadFilteredRows(const std::string& path) {
    // A file that cannot be opened reads as no bytes and ends, like a malformed one, in an empty
    // result, which main tests for.
    std::ifstream file(path, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    FilteredImage image;
    Bytes idat;
    std::uint32_t width = 0;
    // Starts after the 8-byte signature. A chunk takes 12 bytes besides its body: length, type and
    // checksum.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = PngBigEndian32(&bytes[at]);
        // The loop condition guarantees that the subtraction cannot wrap. A chunk that claims to
        // run past the end of the file yields nothing.
        if (length > bytes.size() - at - 12) return {};
        const std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
        const std::uint8_t* body = &bytes[at + 8];
        if (type == "IHDR" && length >= 13) {
            width = PngBigEndian32(body);
            image.height = PngBigEndian32(body + 4);
            static constexpr std::array<unsigned, 7> kChannels = {1, 0, 3, 1, 2, 0, 4};
            // The table is indexed by PNG colour type; 0 marks types 1 and 5, which PNG does not
            // define. Interlaced files are turned away because their rows come in passes of
            // different widths.
            const unsigned depth = body[8], channels = body[9] < 7 ? kChannels[body[9]] : 0;
            if (channels == 0 || body[12] != 0) return {};
            // Pixels smaller than a byte use a distance of 1, while 16-bit RGBA gives 4 × 16 / 8 =
            // 8.
            image.bpp = channels * depth < 8 ? 1 : channels * depth / 8;
            // Rounds up to whole bytes: 10 one-bit pixels take (10 + 7) / 8 = 2.
            image.rowBytes = (std::size_t{width} * channels * depth + 7) / 8;
        }
        // A PNG may split one zlib stream over several IDAT chunks at any byte, so the bodies are
        // joined before inflating.
        if (type == "IDAT") idat.insert(idat.end(), body, body + length);
        at += 12 + std::size_t{length};
    }
    image.data.resize((image.rowBytes + 1) * image.height);
    // Holds the room available before the call and the bytes written after it. The two must agree,
    // so that every row UnfilterImage visits was really filled.
    uLongf size = image.data.size();
    if (image.rowBytes == 0 || uncompress(image.data.data(), &size, idat.data(), idat.size()) != Z_OK ||
        size != image.data.size())
        return {};
    return image;
}

}  // namespace
}  // namespace pngbleed::bench

int main(int argc, char** argv) {
    using namespace pngbleed;
    using namespace pngbleed::bench;
    // Must run before the file loop: it takes the benchmark library's own flags out of argv, and
    // what remains is treated as file names.
    benchmark::Initialize(&argc, argv);
    // Paths this CPU lacks are left out, not timed on another path.
    for (std::size_t p = 0; p < std::size(kPaths); ++p) {
        if (!CpuHasUnfilterPath(kPaths[p])) continue;
        for (int filterType = 0; filterType <= 4; ++filterType)
            for (const unsigned bpp : {3u, 4u}) {
                const std::string name = std::string("BM_Unfilter/") + kPathNames[p] + "/" + kFilterNames[filterType] +
                                         "/bpp:" + std::to_string(bpp);
                // The capture builds the rows once, at registration, so generating and filtering
                // them stays outside the timed loop.
                benchmark::RegisterBenchmark(name.c_str(), [path = kPaths[p], image = SpriteRows(bpp, filterType)](
                                                               benchmark::State& state) { UnfilterImage(state, path, image); });
            }
    }
    for (int i = 1; i < argc; ++i) {
        FilteredImage image = ReadFilteredRows(argv[i]);
        // One bad file ends the program here, before any benchmark has run.
        if (image.data.empty()) {
            std::fprintf(stderr, "unfilter_bench: %s: not a non-interlaced PNG whose rows could be inflated\n", argv[i]);
            return 2;
        }
        std::size_t counts[5] = {};
        // The remainder keeps an unexpected filter byte within the five counters.
        for (std::uint32_t y = 0; y < image.height; ++y) ++counts[image.data[y * (image.rowBytes + 1)] % 5];
        std::fprintf(stderr, "%s: %u rows of %zu bytes, filters none %zu, sub %zu, up %zu, average %zu, paeth %zu\n",
                     argv[i], image.height, image.rowBytes, counts[0], counts[1], counts[2], counts[3], counts[4]);
        for (std::size_t p = 0; p < std::size(kPaths); ++p) {
            if (!CpuHasUnfilterPath(kPaths[p])) continue;
            const std::string name = std::string("BM_UnfilterFile/") + kPathNames[p] + "/" + argv[i];
            // The image is captured by copy because the benchmarks run only after this loop has
            // ended and its local image is gone.
            benchmark::RegisterBenchmark(name.c_str(), [path = kPaths[p], image](benchmark::State& state) {
                UnfilterImage(state, path, image);
            })->Unit(benchmark::kMillisecond);
        }
    }
    // Everything must be registered by now, since this call runs the benchmarks known at this
    // point.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
