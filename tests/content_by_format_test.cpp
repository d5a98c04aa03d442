// Files named .png that hold other formats: the tool loads them by content
// and saves real PNG files under the same names.
#include <gtest/gtest.h>

#include "tests/support/jpeg_files.h"
#include "tests/support/png_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tga_builder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

using namespace testing;

// A 2 x 2 24-bit BMP, bottom row first, each row padded to 8 bytes.
std::vector<std::uint8_t> SmallBmp() {
    std::vector<std::uint8_t> bytes = {'B', 'M'};
    const auto put32 = [&bytes](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put32(70), put32(0), put32(54);  // file size, reserved, pixel data offset
    put32(40), put32(2), put32(2);   // header size, width, height
    bytes.push_back(1), bytes.push_back(0), bytes.push_back(24), bytes.push_back(0);  // planes, bits
    for (std::uint32_t field : {0u, 16u, 0u, 0u, 0u, 0u}) put32(field);
    for (std::uint8_t value : {10, 20, 30, 40, 50, 60, 0, 0,      // bottom row: BGR (30,20,10), (60,50,40)
                               70, 80, 90, 100, 110, 120, 0, 0})  // top row
        bytes.push_back(value);
    return bytes;
}

TEST(ContentByFormat, TgaBmpAndJpegNamedPngBecomeRealPngFiles) {
    TempFolder source, save;
    // 32-bit, top row first: opaque red, then a transparent pixel holding green.
    WriteFileBytes(source / "tga.png", TgaBuilder(2, 32, 2, 1)
                                           .Descriptor(0x28)
                                           .Pixels({0xFFFF0000u, 0x0000FF00u})
                                           .Build());
    WriteFileBytes(source / "bmp.png", SmallBmp());
    std::vector<std::uint8_t> grey(8 * 8, 77);
    WriteFileBytes(source / "jpeg.png", EncodeJpeg(grey, 8, 8, 1));

    ToolOptions options;
    options.input = source.Path().string() + "\n" + save.Path().string() + "\n";
    const ToolResult result = RunTool(options);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string expected;
    for (const std::string& name : ListingOrder(source.Path())) expected += ProgressLines(name, true);
    EXPECT_EQ(result.out, expected + "\r\nFinished...\r\n");

    for (const char* name : {"tga.png", "bmp.png", "jpeg.png"})
        EXPECT_EQ(PngChunkTypes(ReadFileBytes(save / name)), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    PixmapRef tga = ReadPngFile(save / "tga.png");
    ASSERT_TRUE(tga);
    EXPECT_EQ(tga->format, FORMAT_RGBA8888);
    EXPECT_EQ(ReadPixel(*tga, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(ReadPixel(*tga, 1, 0), 0x00FF0000u);  // bled from its red neighbour

    PixmapRef bmp = ReadPngFile(save / "bmp.png");
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->format, FORMAT_RGB888);
    EXPECT_EQ(ReadPixel(*bmp, 0, 0), 0xFF5A5046u);
    EXPECT_EQ(ReadPixel(*bmp, 1, 0), 0xFF786E64u);
    EXPECT_EQ(ReadPixel(*bmp, 0, 1), 0xFF1E140Au);
    EXPECT_EQ(ReadPixel(*bmp, 1, 1), 0xFF3C3228u);

    PixmapRef jpeg = ReadPngFile(save / "jpeg.png");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->format, FORMAT_I8);
    ASSERT_EQ(jpeg->width, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_NEAR(static_cast<int>(ReadPixel(*jpeg, x, y) & 0xFF), 77, 1);
}

}  // namespace
}  // namespace pngbleed
