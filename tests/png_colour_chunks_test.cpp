// The PNG reader keeps a file's colour chunks (gAMA, cHRM, sRGB, iCCP, pHYs)
// for the load, with bounded sizes, and the writer puts them back.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "image/codecs/image_readers.h"
#include "image/codecs/png/png_colour_chunks.h"
#include "image/codecs/png/png_writer.h"
#include "image/memory_stream.h"
#include "image/pixmap_loader.h"
#include "tests/support/declared_images.h"
#include "tests/support/peak_memory.h"
#include "tests/support/png_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/peak_memory.h"

namespace pngbleed {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// PNG and ICC both store numbers with the most significant byte first. The shifts run 24, 16, 8,
// 0, so 0x02100000 is appended as 02 10 00 00.
void PutBig32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A profile libpng accepts: a 132-byte header (display class, the given
// colour space, XYZ connection space, D50 illuminant) and no tags, then
// noise up to 1 KiB (libpng reads no iCCP chunk shorter than 92 bytes) and
// zeros to size.
Bytes IccProfile(const char* colourSpace, std::uint32_t size = 1024) {
    Bytes profile;
    PutBig32(profile, size);
    PutBig32(profile, 0);
    PutBig32(profile, 0x02100000);  // version 2.1
    profile.insert(profile.end(), {'m', 'n', 't', 'r'});
    profile.insert(profile.end(), colourSpace, colourSpace + 4);
    profile.insert(profile.end(), {'X', 'Y', 'Z', ' '});
    // Six four-byte fields make 24 bytes so far. The zeros up to 36 fill the date and put the
    // signature 'acsp' at the offset where ICC requires it.
    profile.resize(36, 0);
    profile.insert(profile.end(), {'a', 'c', 's', 'p'});
    // The illuminant starts at offset 68. Its three numbers are 16.16 fixed point: 0x0000F6D6 is
    // 63190 / 65536, about 0.9642.
    profile.resize(68, 0);
    for (std::uint32_t v : {0x0000F6D6u, 0x00010000u, 0x0000D32Du}) PutBig32(profile, v);  // D50
    // 80 bytes are written by now; the zeros finish the 128-byte header and add a four-byte tag
    // count of 0.
    profile.resize(132, 0);
    // A fixed seed gives the same bytes in every run. Noise hardly compresses, which keeps the
    // deflated chunk long enough, while the zeros after the first 1024 bytes compress to almost
    // nothing: a 5 MiB profile still makes a small file.
    std::uint32_t noise = 12345;
    while (profile.size() < std::min<std::uint32_t>(size, 1024))
        profile.push_back(static_cast<std::uint8_t>((noise = noise * 1103515245 + 12345) >> 24));
    profile.resize(size, 0);
    return profile;
}

Bytes Deflated(const Bytes& data) {
    // compressBound gives the largest size the output can have. compress2 then overwrites size
    // with the length it used, which is what the resize below cuts to.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    ::compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

Bytes IccpChunkData(const std::string& name, const Bytes& compressed) {
    Bytes data(name.begin(), name.end());
    data.insert(data.end(), {0, 0});  // terminator, compression method 0
    data.insert(data.end(), compressed.begin(), compressed.end());
    return data;
}

// A file with the given chunks between IHDR and the image data.
Bytes WithChunks(const Bytes& png, const std::vector<std::pair<const char*, Bytes>>& chunks) {
    // 8 signature bytes and 25 for IHDR (length 4, type 4, data 13, CRC 4) make 33. Colour chunks
    // have to stand before the image data, so this is where they go in.
    Bytes out(png.begin(), png.begin() + 33);  // signature and IHDR
    for (const auto& [type, data] : chunks) AppendPngChunk(out, type, data);
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

// A sprite: an opaque pixel beside transparent ones, so it needs bleeding.
Bytes Sprite() { return EncodePng(3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{200, 100, 50, 255, 0, 0, 0, 0, 0, 0, 0, 0}}); }

Bytes Big32(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (std::uint32_t v : values) PutBig32(out, v);
    return out;
}

const Bytes kChrm = Big32({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
const Bytes kPhys = {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1};  // 2835 per metre

// What libpng reads back from a written file.
struct ReadBack {
    // The png_get calls leave these untouched when a chunk is absent, so the defaults stand for
    // absence. The intent starts at -1 because 0 is a valid intent.
    png_fixed_point gamma = 0;
    png_fixed_point chrm[8] = {};
    int srgbIntent = -1;
    std::string iccName;
    Bytes icc;
    png_uint_32 physX = 0, physY = 0;
    int physUnit = -1;
};

// The libpng island of ReadWithLibpng.
bool ReadInfo(png_structp png, png_infop info, std::FILE* file, ReadBack* out) {
    // When libpng meets an error it jumps back here and the function returns false. The jump runs
    // no destructors, so this function keeps no locals that need one; the file and the result
    // belong to the caller.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    png_get_gAMA_fixed(png, info, &out->gamma);
    png_get_cHRM_fixed(png, info, &out->chrm[0], &out->chrm[1], &out->chrm[2], &out->chrm[3], &out->chrm[4],
                       &out->chrm[5], &out->chrm[6], &out->chrm[7]);
    png_get_sRGB(png, info, &out->srgbIntent);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length)) {
        out->iccName = name;
        out->icc.assign(profile, profile + length);
    }
    png_get_pHYs(png, info, &out->physX, &out->physY, &out->physUnit);
    return true;
}

ReadBack ReadWithLibpng(const TempFolder& folder, const Bytes& bytes) {
    ReadBack out;
    WriteFileBytes(folder / "readback.png", bytes);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen((folder / "readback.png").c_str(), "rb"),
                                                              &std::fclose);
    // The empty warning callback keeps libpng's warnings off stderr. The null error callback
    // leaves the default handler, which jumps to the setjmp in ReadInfo.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr,
                                             [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    EXPECT_TRUE(ReadInfo(png, info, file.get(), &out));
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// The chunk types between IHDR and the first IDAT.
std::vector<std::string> ChunksBeforeImage(const Bytes& png) {
    std::vector<std::string> types = PngChunkTypes(png);
    const auto idat = std::find(types.begin(), types.end(), "IDAT");
    // Skips the first type, taken to be IHDR, so the file must have at least one chunk. Without an
    // IDAT, find gives the end and the rest of the list is returned.
    return {types.begin() + 1, idat};
}

class PngColourChunksTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterImageReaders(); }

    LoadResult Load(const Bytes& bytes) {
        WriteFileBytes(folder / "in.png", bytes);
        return LoadPixmapWithReason(folder / "in.png");
    }

    Bytes Save(const TPixmap& pixmap, const PngColourChunks* colour) {
        auto stream = std::make_shared<TMemoryStream>();
        PngSaveOptions options;
        options.colour = colour;
        EXPECT_TRUE(SavePng(pixmap, StreamRef(stream), options).saved);
        return stream->Bytes();
    }

    TempFolder folder;
};

TEST_F(PngColourChunksTest, ChunksOfASpriteAreReadAndWrittenBack) {
    const Bytes profile = IccProfile("RGB ");
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Bytes>> chunks;
    };
    const Case cases[] = {
        {"sRGB", {{"gAMA", Big32({45455})}, {"cHRM", kChrm}, {"sRGB", {1}}, {"pHYs", kPhys}}},
        // libpng gives gAMA and cHRM values for an sRGB chunk; they are not written.
        {"sRGB alone", {{"sRGB", {0}}}},
        {"linear with a profile",
         {{"gAMA", Big32({100000})}, {"cHRM", kChrm}, {"iCCP", IccpChunkData("Linear", Deflated(profile))},
          {"pHYs", {0, 0, 0, 1, 0, 0, 0, 2, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadResult loaded = Load(WithChunks(Sprite(), c.chunks));
        ASSERT_NE(loaded.pixmap, nullptr);
        EXPECT_TRUE(loaded.fromPng);
        EXPECT_EQ(loaded.sourceBitDepth, 8);
        EXPECT_EQ(loaded.warnings, std::vector<std::string>{});
        ASSERT_NE(loaded.colour, nullptr);

        const Bytes saved = Save(*loaded.pixmap, loaded.colour.get());
        // The types are sorted on both sides, so the order the writer picks is not tested, but a
        // missing, extra or repeated chunk is caught. For "sRGB alone" this shows that no derived
        // gAMA or cHRM was written.
        std::vector<std::string> want;
        for (const auto& [type, data] : c.chunks) want.push_back(type);
        std::vector<std::string> got = ChunksBeforeImage(saved);
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);

        const ReadBack back = ReadWithLibpng(folder, saved);
        // The source goes through the same libpng calls, so values libpng derives itself appear on
        // both sides and compare equal. The pHYs of the third case has 1 across and 2 down, which
        // would show a swap of the axes.
        const ReadBack source = ReadWithLibpng(folder, WithChunks(Sprite(), c.chunks));
        EXPECT_EQ(back.gamma, source.gamma);
        EXPECT_TRUE(std::equal(back.chrm, back.chrm + 8, source.chrm));
        EXPECT_EQ(back.srgbIntent, source.srgbIntent);
        EXPECT_EQ(back.iccName, source.iccName);
        EXPECT_EQ(back.icc, source.icc);
        EXPECT_EQ(back.physX, source.physX);
        EXPECT_EQ(back.physY, source.physY);
        EXPECT_EQ(back.physUnit, source.physUnit);
    }
}

TEST_F(PngColourChunksTest, WithoutColourChunksTheOutputIsUnchanged) {
    const LoadResult plain = Load(Sprite());
    ASSERT_NE(plain.pixmap, nullptr);
    EXPECT_EQ(plain.colour, nullptr);
    const Bytes saved = Save(*plain.pixmap, nullptr);
    EXPECT_EQ(PngChunkTypes(saved), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    auto stream = std::make_shared<TMemoryStream>();
    ASSERT_EQ(SavePixmapToPNG(*plain.pixmap, StreamRef(stream), 9), 1);
    EXPECT_EQ(stream->Bytes(), saved);

    // The chunks do not change the pixels a load gives.
    const LoadResult marked = Load(WithChunks(Sprite(), {{"gAMA", Big32({100000})}, {"pHYs", kPhys}}));
    ASSERT_NE(marked.pixmap, nullptr);
    // Saved without its colour, the marked image can differ from the plain one by its pixels
    // alone.
    EXPECT_EQ(Save(*marked.pixmap, nullptr), saved);
}

TEST_F(PngColourChunksTest, TheSourceIsDescribed) {
    const LoadResult sixteen = Load(EncodePng(1, 1, PNG_COLOR_TYPE_RGB, 16, {{1, 2, 3, 4, 5, 6}}));
    ASSERT_NE(sixteen.pixmap, nullptr);
    EXPECT_TRUE(sixteen.fromPng);
    EXPECT_EQ(sixteen.sourceBitDepth, 16);
    Bytes bmp = BmpDeclaring(1, 1, 24);
    bmp.resize(bmp.size() + 4, 0);
    const LoadResult notPng = Load(bmp);
    ASSERT_NE(notPng.pixmap, nullptr);
    EXPECT_FALSE(notPng.fromPng);
    EXPECT_EQ(notPng.colour, nullptr);
}

// A profile for another colour space than the output's is left out; the
// other chunks are still written.
TEST_F(PngColourChunksTest, AProfileForAnotherColourSpaceIsLeftOut) {
    PngColourChunks colour;
    colour.gamma = 100000;
    // The space field inside the profile says GRAY, which fits the one-channel I8 output and not
    // RGBA, so the same colour object gives a different set of chunks for each pixmap below.
    colour.iccProfile = PngColourChunks::IccProfile{"grey", IccProfile("GRAY")};
    const PixmapRef rgba = Create(2, 1, FORMAT_RGBA8888, 4);
    rgba->ClearPixels(0);
    EXPECT_EQ(ChunksBeforeImage(Save(*rgba, &colour)), std::vector<std::string>{"gAMA"});
    const PixmapRef grey = Create(2, 1, FORMAT_I8, 4);
    grey->ClearPixels(0);
    EXPECT_EQ(ChunksBeforeImage(Save(*grey, &colour)), (std::vector<std::string>{"gAMA", "iCCP"}));
}

// Hostile profiles: the image still loads (or, for a chunk longer than any
// libpng reads, is refused as damaged), the profile is dropped with a
// warning, and nothing near a declared size is allocated.
TEST_F(PngColourChunksTest, HostileProfilesAreDroppedWithoutBigAllocations) {
    Bytes hugeHeader = IccProfile("RGB ");
    // The size field changes from 00 00 04 00 to FF FF 04 00, which is 4294902784, while the data
    // stays 1024 bytes.
    hugeHeader[0] = hugeHeader[1] = 0xFF;  // declares about 4 GiB
    Bytes hugeChunk;
    // 2147483632, just under the largest length PNG allows, 2^31 - 1. Only the start of the data
    // follows: a one-letter name, its terminator, method 0 and a two-byte zlib header.
    PutBig32(hugeChunk, 0x7FFFFFF0);
    hugeChunk.insert(hugeChunk.end(), {'i', 'C', 'C', 'P', 'x', 0, 0, 0x78, 0x9C});
    struct Case {
        const char* name;
        Bytes file;
        bool loads;
        const char* warningStart;
    };
    const Case cases[] = {
        {"declares 4 GiB", WithChunks(Sprite(), {{"iCCP", IccpChunkData("huge", Deflated(hugeHeader))}}), true,
         "iCCP profile dropped: iCCP: "},
        {"not deflate", WithChunks(Sprite(), {{"iCCP", IccpChunkData("bad", Bytes(40, 0x5A))}}), true,
         "iCCP profile dropped: iCCP: "},
        {"5 MiB", WithChunks(Sprite(), {{"iCCP", IccpChunkData("big", Deflated(IccProfile("RGB ", 5u << 20)))}}),
         true, "iCCP profile dropped: 5242880 bytes, above the limit of 4194304"},
        {"chunk declares 2 GiB", [&] {
             // Put together by hand because the declared length and the data disagree. The chunk
             // runs far past the end of the file.
             Bytes png = Sprite();
             Bytes out(png.begin(), png.begin() + 33);
             out.insert(out.end(), hugeChunk.begin(), hugeChunk.end());
             out.insert(out.end(), png.begin() + 33, png.end());
             return out;
         }(), false, nullptr},
    };
    // Read after the cases are built, so the memory spent on making the 5 MiB profile is already
    // in the figure. The peak never falls, and the loads may raise it by less than 32 MiB in
    // total.
    const long peakBefore = PeakResidentKilobytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        const LoadResult result = Load(c.file);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(result.pixmap != nullptr, c.loads) << DescribeLoadProblem(result);
        if (!c.loads) {
            EXPECT_EQ(result.problem, LoadProblem::Damaged);
            continue;
        }
        EXPECT_TRUE(result.colour == nullptr || !result.colour->iccProfile);
        ASSERT_EQ(result.warnings.size(), 1u) << ::testing::PrintToString(result.warnings);
        // rfind with position 0 can match at the start alone, so this is a prefix test and the
        // wording after it stays free.
        EXPECT_EQ(result.warnings[0].rfind(c.warningStart, 0), 0u) << result.warnings[0];
    }
    // The 5 MiB profile is within libpng's own limit of 8 MB and is read.
    EXPECT_LT(PeakResidentKilobytes() - peakBefore, 32 * 1024);
}

}  // namespace
}  // namespace pngbleed
