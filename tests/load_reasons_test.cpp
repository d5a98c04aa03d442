// Why a load gives no pixmap, as the command line reports it: the reason
// comes from the reader whose signature matched, and nothing is printed.
#include <gtest/gtest.h>
#include <png.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <thread>

#include "image/codecs/image_readers.h"
#include "image/pixmap_loader.h"
#include "tests/support/declared_images.h"
#include "tests/support/jpeg_files.h"
#include "tests/support/png_files.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// Three RGB pixels make a row of 9 bytes, hence the two rows of nine.
Bytes SmallPng() {
    return EncodePng(3, 2, PNG_COLOR_TYPE_RGB, 8, {Bytes(9, 40), Bytes(9, 200)});
}

// The PNG with one bit of its last IDAT's CRC flipped.
Bytes PngWithBadCrc() {
    Bytes png = SmallPng();
    // IEND has no data, just 4 bytes each of length, type and CRC, so this index hits the IDAT's
    // CRC only while no other chunk stands between the two.
    png[png.size() - 12 - 1] ^= 1;  // the CRC's last byte, before the 12 bytes of IEND
    return png;
}

Bytes Jpeg() { return EncodeJpeg(Bytes(16 * 8 * 3, 90), 16, 8, 3); }

// Works on its own copy, so the caller's bytes stay whole. The size must not exceed the input's,
// because resize would then pad with zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

class LoadReasons : public ::testing::Test {
protected:
    void SetUp() override { RegisterImageReaders(); }

    // Loads one path and checks two rules on the way: nothing reaches stderr, and a pixmap is
    // present exactly when the problem is None. The capture redirects stderr for the whole process
    // and cannot be nested, so this helper must not run on several threads at once.
    LoadResult Load(const std::string& path) {
        ::testing::internal::CaptureStderr();
        LoadResult result = LoadPixmapWithReason(path);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << path;
        EXPECT_EQ(result.pixmap != nullptr, result.problem == LoadProblem::None) << path;
        return result;
    }

    TempFolder folder;
};

TEST_F(LoadReasons, EachFailureIsDescribedAsItHappened) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    // Two rows of 2 pixels at 2 bytes each take 8 bytes and need no row padding, so the pixel data
    // is appended in full and the bit depth is left as the thing to report.
    Bytes bmp16 = BmpDeclaring(2, 2, 16);
    bmp16.resize(bmp16.size() + 8, 0);
    // The names all end in .png although some contents are BMP, JPEG or text, so a reason has to
    // come from the bytes and not from the extension. A PNG cut to 30 bytes ends inside IHDR's
    // CRC, since the signature and IHDR together take 8 + 25 = 33.
    const Case cases[] = {
        {"crc.png", PngWithBadCrc(), "damaged: IDAT: CRC error"},
        {"cut-header.png", Cut(SmallPng(), 30), "damaged: Read Error"},
        // Every row decoded, then the file ends: before IEND, or inside it.
        {"cut-before-iend.png", Cut(SmallPng(), SmallPng().size() - 12), "damaged: ends before IEND"},
        {"cut-in-iend.png", Cut(SmallPng(), SmallPng().size() - 3), "damaged: ends before IEND"},
        {"cut-jpeg-header.png", Cut(Jpeg(), 30), "damaged: JPEG datastream contains no image"},
        {"huge.png", BmpDeclaring(20000, 20000, 24),
         "too large: 20000 \u00d7 20000 pixels, above the limit of 268435456"},
        {"wide.png", PngDeclaring(3158064, 48), "too large: 3158064 \u00d7 48 pixels, above the limit of 268435456"},
        {"text.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "not a PNG, TGA, JPEG or BMP image"},
        {"empty.png", Bytes{}, "not a PNG, TGA, JPEG or BMP image"},
        {"sixteen.png", bmp16, "unsupported: BMP with 16 bits per pixel"},
        {"cmyk.png", EncodeJpeg(Bytes(8 * 8 * 4, 30), 8, 8, 4), "unsupported: CMYK JPEG"},
    };
    for (const Case& c : cases) {
        WriteFileBytes(folder / c.name, c.bytes);
        const LoadResult result = Load(folder / c.name);
        EXPECT_EQ(DescribeLoadProblem(result), c.reason) << c.name;
    }
}

TEST_F(LoadReasons, PathsThatAreNotReadableFilesSayWhy) {
    fs::create_directory(folder / "folder.png");
    EXPECT_EQ(DescribeLoadProblem(Load(folder / "folder.png")), "is a folder");
    // The text alone could come from another kind of problem, so the enum value is checked too.
    EXPECT_EQ(Load(folder / "folder.png").problem, LoadProblem::IsFolder);
    EXPECT_EQ(DescribeLoadProblem(Load(folder / "missing.png")), "cannot open: No such file or directory");
#ifndef _WIN32
    fs::create_symlink(folder / "gone.png", folder / "dangling.png");
    // Opening a FIFO for reading normally waits for a writer, and none exists here, so a load that
    // simply opened it would hang the test.
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    EXPECT_EQ(DescribeLoadProblem(Load(folder / "dangling.png")), "cannot open: No such file or directory");
    EXPECT_EQ(DescribeLoadProblem(Load(folder / "pipe.png")), "cannot open: Not a regular file");
#endif
    EXPECT_EQ(DescribeLoadProblem(Load(folder / "folder.png/x.png")), "cannot open: No such file or directory");
}

// A file whose pixel data ends early still loads; libjpeg's warning is kept.
TEST_F(LoadReasons, WarningsOfALoadedImageAreKept) {
    Bytes noise(64 * 64 * 3);
    // The product is shifted right by 3 and its low byte kept: i = 1 gives 7919 >> 3 = 989, stored
    // as 221. The varied pixels keep the file large compared with its headers, so half of it still
    // reaches into the pixel data.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7919 >> 3);
    const Bytes jpeg = EncodeJpeg(noise, 64, 64, 3);
    WriteFileBytes(folder / "cut.jpg", Cut(jpeg, jpeg.size() / 2));
    const LoadResult result = Load(folder / "cut.jpg");
    ASSERT_NE(result.pixmap, nullptr);
    EXPECT_EQ(result.warnings, std::vector<std::string>{"Premature end of JPEG file"});
    // A warning is not a problem: the description stays empty once there is a pixmap.
    EXPECT_EQ(DescribeLoadProblem(result), "");
}

// The reasons of loads on several threads do not mix.
TEST_F(LoadReasons, LoadsOnSeveralThreadsKeepTheirOwnReasons) {
    WriteFileBytes(folder / "crc.png", PngWithBadCrc());
    WriteFileBytes(folder / "huge.png", BmpDeclaring(20000, 20000, 24));
    WriteFileBytes(folder / "good.png", SmallPng());
    // Calls the loader directly, as the fixture's Load captures stderr for the whole process. Each
    // thread counts into its own int, which is read only after the joins, so no lock is needed.
    auto repeat = [this](const std::string& name, LoadProblem expected, int* mismatches) {
        for (int i = 0; i < 200; ++i) *mismatches += LoadPixmapWithReason(folder / name).problem != expected;
    };
    int mismatches[3] = {};
    std::thread a(repeat, "crc.png", LoadProblem::Damaged, &mismatches[0]);
    std::thread b(repeat, "huge.png", LoadProblem::TooLarge, &mismatches[1]);
    std::thread c(repeat, "good.png", LoadProblem::None, &mismatches[2]);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(mismatches[0] + mismatches[1] + mismatches[2], 0);
}

}  // namespace
}  // namespace pngbleed
