// One size limit for every reader, given with each load: checked right
// after the header, before anything is allocated for the pixels.
#include "image/image_limits.h"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <string>
#include <vector>

#include "image/codecs/image_readers.h"
#include "image/pixmap_loader.h"
#include "tests/support/cpu_time.h"
#include "tests/support/declared_images.h"
#include "tests/support/jpeg_files.h"
#include "tests/support/peak_memory.h"
#include "tests/support/png_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tga_builder.h"
#include "tests/support/peak_memory.h"

namespace pngbleed {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

class ImageLimits : public ::testing::Test {
protected:
    // This runs before each test of the fixture, so registration is repeated when several tests
    // share one process.
    void SetUp() override { RegisterImageReaders(); }

    // Bytes of any format go to the same image.png, overwriting the last one, so a BMP, TGA or
    // JPEG loads here by its content and not by its extension. Without options the default limit
    // applies.
    LoadResult LoadWithReason(const Bytes& bytes, const LoadOptions& options = {}) {
        const std::string path = _folder / "image.png";
        WriteFileBytes(path, bytes);
        return LoadPixmapWithReason(path, options);
    }

private:
    TempFolder _folder;
};

TEST_F(ImageLimits, TheLimitCountsPixelsAndEachSide) {
    const LoadOptions byDefault;
    EXPECT_EQ(byDefault.maxPixels, 268435456u);
    // 16384 x 16384 is 268435456 pixels, exactly the limit, so the comparison must let equality
    // through; one more column adds 16384 pixels and fails.
    EXPECT_TRUE(byDefault.Fits(16384, 16384));
    EXPECT_FALSE(byDefault.Fits(16385, 16384));
    EXPECT_TRUE(byDefault.Fits(1000000, 1));
    EXPECT_FALSE(byDefault.Fits(1000001, 1));
    // 3158064 x 48 is 151587072 pixels, well below the pixel limit, so this is refused for its
    // width alone: a side may not exceed 1000000.
    EXPECT_FALSE(byDefault.Fits(3158064, 48));
    // In 64 bits 2^32 x 2^32 wraps to 0, which a plain comparison of the product would accept.
    EXPECT_FALSE(byDefault.Fits(1ull << 32, 1ull << 32));  // the product would overflow
    // A pixmap of 4 bytes a pixel holds no more than kLargestMaxPixels.
    EXPECT_EQ(AppliedMaxPixels(1ull << 40), kLargestMaxPixels);
    // The requested 2^40 is cut down to kLargestMaxPixels, which lies between these two sizes:
    // 536000000 pixels fit and 537000000 do not.
    EXPECT_TRUE(ImageFitsLimits(1000000, 536, 1ull << 40));
    EXPECT_FALSE(ImageFitsLimits(1000000, 537, 1ull << 40));
    EXPECT_TRUE(ImageFitsLimits(5, 2, 10));
    EXPECT_FALSE(ImageFitsLimits(11, 1, 10));
}

// Tiny files whose headers declare images above the limit: each is refused
// at once, and none makes the process allocate the declared size.
TEST_F(ImageLimits, TinyFilesDeclaringHugeImagesAreRefusedCheaply) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The cases reach the refusal by different ways. A negative BMP height (rows stored top down)
    // has to count by its magnitude, and 1000001 x 0 has no pixels at all, so just its width can
    // make it too large. TGA and JPEG store each side in 16 bits, so they cannot declare one above
    // 1000000.
    const Case cases[] = {
        {"BMP 16385 x 16384", BmpDeclaring(16385, 16384, 24)},
        {"BMP 20000 x 20000", BmpDeclaring(20000, -20000, 32)},
        {"BMP 3158064 x 48", BmpDeclaring(3158064, 48, 24)},
        {"BMP 1000001 x 0", BmpDeclaring(1000001, 0, 24)},
        {"TGA 16385 x 16384", TgaBuilder(2, 24, 16385, 16384).Build()},
        {"TGA 20000 x 20000", TgaBuilder(10, 32, 20000, 20000).Build()},
        {"PNG 16385 x 16384", PngDeclaring(16385, 16384)},
        {"PNG 20000 x 20000", PngDeclaring(20000, 20000, 16, 6)},
        {"PNG 3158064 x 48", PngDeclaring(3158064, 48, 8, 0)},
        {"JPEG 16385 x 16384", JpegDeclaring(16385, 16384)},
        {"JPEG 20000 x 20000", JpegDeclaring(20000, 20000)},
    };
    // Taken after the files are built, so that their own bytes do not count as growth.
    const long peakBefore = PeakResidentKilobytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CPU time is compared instead of elapsed time, so a busy machine does not fail the test.
        const auto start = ThreadCpuTime();
        const LoadResult refused = LoadWithReason(c.bytes);
        EXPECT_EQ(refused.problem, LoadProblem::TooLarge);
        EXPECT_TRUE(DescribeLoadProblem(refused).ends_with(" pixels, above the limit of 268435456"));
        EXPECT_LT(ThreadCpuTime() - start, std::chrono::milliseconds(250));
    }
    // The bound is 16 MiB, while 16385 x 16384 at 3 bytes a pixel would take about 805 MB.
    EXPECT_LT(PeakResidentKilobytes() - peakBefore, 16 * 1024);
}

// An image of exactly the limit loads in every format; one more column does
// not, and the reason names the limit of that load, which no other load keeps.
TEST_F(ImageLimits, AnImageAtTheLimitLoadsAndOneAboveDoesNot) {
    constexpr int kHeight = 6;
    LoadOptions sixty;
    // The limit is 10 x 6 = 60 pixels; a width of 11 gives 66.
    sixty.maxPixels = std::uint64_t{10} * kHeight;
    auto files = [](int width) {
        const Bytes rgb(static_cast<std::size_t>(width) * kHeight * 3, 90);
        std::vector<Bytes> rows(kHeight, Bytes(static_cast<std::size_t>(width) * 3, 90));
        Bytes bmp = BmpDeclaring(width, kHeight, 24);
        // BmpDeclaring leaves the pixels to be appended. BMP rows are padded to a multiple of 4
        // bytes: 10 pixels take 30 bytes, stored as 32, and 11 take 33, stored as 36.
        bmp.resize(bmp.size() + static_cast<std::size_t>((width * 3 + 3) / 4 * 4) * kHeight, 90);
        return std::vector<std::pair<std::string, Bytes>>{
            {"BMP", bmp},
            {"TGA", TgaBuilder(2, 24, static_cast<std::uint16_t>(width), kHeight)
                        .Pixels(std::vector<std::uint32_t>(static_cast<std::size_t>(width) * kHeight, 0x405060))
                        .Build()},
            {"PNG", EncodePng(width, kHeight, PNG_COLOR_TYPE_RGB, 8, rows)},
            {"JPEG", EncodeJpeg(rgb, width, kHeight, 3)},
        };
    };
    for (const auto& [name, bytes] : files(10)) {
        const PixmapRef pixmap = LoadWithReason(bytes, sixty).pixmap;
        ASSERT_NE(pixmap, nullptr) << name;
        EXPECT_EQ(pixmap->width, 10) << name;
        EXPECT_EQ(pixmap->height, kHeight) << name;
    }
    for (const auto& [name, bytes] : files(11)) {
        const LoadResult refused = LoadWithReason(bytes, sixty);
        EXPECT_EQ(refused.pixmap, nullptr) << name;
        EXPECT_EQ(DescribeLoadProblem(refused), "too large: 11 \u00d7 6 pixels, above the limit of 60") << name;
        // Loading the same bytes with default options shows that the file is valid and that the
        // limit of 60 ended with the load before.
        EXPECT_TRUE(LoadWithReason(bytes).pixmap) << name;
    }
}

}  // namespace
}  // namespace pngbleed
