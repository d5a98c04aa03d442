// Times each stage of bleeding one large image on one thread: decode (by
// libpng, and for a PNG by the command line's own decode, with its inflate
// and unfilter stages), bleed
// (and the bleed on JOBS threads), filter, deflate and write, then the whole
// save with several jobs, libpng's own encode of the same pixels for
// comparison, and the fast mode's save on one thread and on JOBS. The
// decode, the one stage left on one thread, bounds what more cores can gain.
//
// Usage: bench_encode_stages IMAGE SAVE-FOLDER [JOBS]   (JOBS default 2)

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "bleed/bleed_choice.h"
#include "image/codecs/png/png_back_end_choice.h"
#include "image/codecs/png/png_reader.h"
#include "image/codecs/png/png_segment_pipeline.h"
#include "image/codecs/png/png_writer.h"
#include "image/codecs/image_readers.h"
#include "image/pixmap_loader.h"
#include "image/stream_open.h"

namespace {

using namespace pngbleed;

struct Times {
    double wall = 0, cpu = 0;
};

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall time, and CPU time of the whole process (every thread it ran).
template <class Work>
Times Measure(Work&& work) {
    const double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    work();
    return {Seconds(CLOCK_MONOTONIC) - wall, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu};
}

void Row(const char* stage, Times times) { std::printf("| %s | %.3f | %.3f |\n", stage, times.wall, times.cpu); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_encode_stages IMAGE SAVE-FOLDER [JOBS]\n");
        return 2;
    }
    const std::string image = argv[1];
    const std::filesystem::path save = argv[2];
    const int jobs = argc > 3 ? std::atoi(argv[3]) : 2;
    RegisterImageReaders();

    PixmapRef loaded, bled;
    const Times decode = Measure([&] { loaded = LoadPixmapFromPath(image); });
    if (!loaded) {
        std::fprintf(stderr, "bench_encode_stages: cannot load %s\n", image.c_str());
        return 1;
    }
    // The command line's own decode of the same file, which must give the same pixels.
    LoadOptions ownOptions;
    ownOptions.ownPngDecode = true;
    LoadResult own;
    OwnPngDecodeTimes ownStages;
    PngDecodeRoute route = PngDecodeRoute::Libpng;
    const Times ownDecode = Measure([&] { route = DecodePngPixels(image, ownOptions, own, &ownStages); });
    if (own.pixmap) {
        const TPixmap& a = *loaded;
        const TPixmap& b = *own.pixmap;
        bool same = a.width == b.width && a.height == b.height && a.format == b.format;
        for (std::int32_t y = 0; same && y < a.height; ++y)
            same = std::memcmp(a.PixelPtr(0, y), b.PixelPtr(0, y), static_cast<std::size_t>(a.RowBytes())) == 0;
        if (!same) {
            std::fprintf(stderr, "bench_encode_stages: the own decode gave other pixels than libpng's\n");
            return 1;
        }
    }
    own = LoadResult();

    // The bleed as the command line runs it, on one thread and on JOBS, each
    // on a copy of the decoded image of its own.
    PixmapRef second = Copy(*loaded);
    const Times bleed = Measure([&] { bled = BleedOrPassThrough(std::move(loaded), {}, 1).image; });
    PixmapRef bledMany;
    const Times bleedMany = Measure([&] { bledMany = BleedOrPassThrough(std::move(second), {}, jobs).image; });
    for (std::int32_t y = 0; y < bled->height; ++y)
        if (std::memcmp(bled->PixelPtr(0, y), bledMany->PixelPtr(0, y), static_cast<std::size_t>(bled->RowBytes()))) {
            std::fprintf(stderr, "bench_encode_stages: the bleed on %d jobs gave other pixels\n", jobs);
            return 1;
        }
    bledMany.reset();

    const std::unique_ptr<PngRows> rowsOwned = PngRowsByFormat(*bled);
    const PngRows& rows = *rowsOwned;
    PngSaveOptions segmented;
    segmented.compression = PngCompression::Default;
    SegmentPipeline pipeline(rows, segmented, *ChooseSegmentBackEnd(rows, segmented));
    std::vector<FilteredSegment> filtered(pipeline.Count());
    const Times filter = Measure([&] {
        for (std::size_t i = 0; i < pipeline.Count(); ++i) filtered[i] = pipeline.Filter(i);
    });
    std::vector<DeflatedSegment> deflated(pipeline.Count());
    std::size_t deflatedBytes = 0;
    const Times deflate = Measure([&] {
        for (std::size_t i = 0; i < pipeline.Count(); ++i) {
            if (pipeline.Deflate(filtered[i], i, deflated[i])) deflatedBytes += deflated[i].bytes.size();
        }
    });
    filtered.clear();
    // What the writer does with the pieces: a CRC per chunk, the bytes through
    // a replacing file stream, and the file made durable and renamed.
    const Times write = Measure([&] {
        const StreamRef out = OpenForWriting((save / "segments.bin").string());
        uLong crc = 0;
        for (const DeflatedSegment& piece : deflated) {
            crc = crc32(crc, piece.bytes.data(), static_cast<uInt>(piece.bytes.size()));
            out->Write(piece.bytes.data(), static_cast<std::int32_t>(piece.bytes.size()));
            out->Write(&crc, 4);
        }
        out->Close();
    });
    deflated.clear();

    const std::string one = (save / "segmented-j1.png").string();
    const std::string many = (save / ("segmented-j" + std::to_string(jobs) + ".png")).string();
    const std::string libpng = (save / "libpng.png").string();
    const Times savedOne = Measure([&] { SavePng(*bled, one, segmented); });
    segmented.jobs = jobs;
    const Times savedMany = Measure([&] { SavePng(*bled, many, segmented); });
    const Times savedLibpng = Measure([&] { SavePixmapToPNG(*bled, libpng, 9); });
    PngSaveOptions fast;
    fast.compression = PngCompression::Fast;
    const Times fastOne = Measure([&] { SavePng(*bled, (save / "fast-j1.png").string(), fast); });
    fast.jobs = jobs;
    const Times fastMany = Measure([&] { SavePng(*bled, (save / "fast-jN.png").string(), fast); });

    std::printf("%s: %d x %d, %zu segments, %zu deflated bytes\n\n", image.c_str(), bled->width, bled->height,
                pipeline.Count(), deflatedBytes);
    std::printf("| stage | wall s | CPU s |\n|---|---:|---:|\n");
    Row("decode, libpng", decode);
    if (route == PngDecodeRoute::Own) {
        Row("decode, own", ownDecode);
        Row("own decode: inflate", {ownStages.inflateSeconds, ownStages.inflateSeconds});
        Row("own decode: unfilter", {ownStages.unfilterSeconds, ownStages.unfilterSeconds});
    } else {
        std::printf("| decode, own: not taken, libpng decoded it | | |\n");
    }
    Row("bleed", bleed);
    Row(("bleed, " + std::to_string(jobs) + " jobs").c_str(), bleedMany);
    Row("filter", filter);
    Row("deflate", deflate);
    Row("write (chunk CRCs, file, sync, rename)", write);
    Row("segmented save, 1 job", savedOne);
    Row(("segmented save, " + std::to_string(jobs) + " jobs").c_str(), savedMany);
    Row("libpng's save (SavePixmapToPNG)", savedLibpng);
    Row("fast save, 1 job", fastOne);
    Row(("fast save, " + std::to_string(jobs) + " jobs").c_str(), fastMany);
    std::printf("\nfile bytes: segmented %ju, libpng %ju\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(one)),
                static_cast<std::uintmax_t>(std::filesystem::file_size(libpng)));
    return 0;
}
