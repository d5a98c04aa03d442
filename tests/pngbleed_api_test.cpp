// The C library as its users call it: the shared library's exported
// functions, with caller-held buffers and files.
#include "pngbleed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/declared_images.h"
#include "tests/support/png_files.h"
#include "tests/support/rgba_reference.h"
#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

using namespace testing;

// Options that pass every check unless a test asks otherwise. The init macro fills the whole
// struct and sets size to its full length, so the fields written after it are ones the library
// will read. The default of maxPixels equals the library's own.
pngbleed_options Options(int rings = 1, unsigned threshold = 0, std::uint64_t maxPixels = 268435456) {
    pngbleed_options options;
    pngbleed_options_init(&options);
    options.rings = rings;
    options.alpha_threshold = threshold;
    options.max_pixels = maxPixels;
    return options;
}

// top is the largest sample value: callers pass 255 for 8-bit images and 65535 for 16-bit ones.
// The same seed must give the same image, so that a failing case can be run again.
SampleImage RandomImage(unsigned seed, int w, int h, std::uint32_t top) {
    return RandomSampleImage(seed, w, h, top, 5, 40);
}

// padBytes is added to each row beyond its pixels. With depth 16 it must be even, since the
// library refuses an odd stride for 16-bit samples. threshold is on the scale of the depth, so up
// to 255 or 65535.
struct BufferCase {
    const char* what;
    int depth;
    int width, height;
    std::size_t padBytes;
    int rings;
    unsigned threshold;
};

TEST(PngbleedApi, BleedsBuffersAsTheRuleSays) {
    const BufferCase cases[] = {
        {"8-bit, padded rows", 8, 13, 9, 7, 1, 0},
        {"16-bit, padded rows", 16, 13, 9, 6, 1, 0},
        {"1 x 1", 8, 1, 1, 0, 1, 0},
        {"1 x 1, 16-bit", 16, 1, 1, 2, PNGBLEED_ALL_RINGS, 0},
        {"1 x N", 8, 1, 17, 3, 2, 0},
        {"N x 1", 16, 17, 1, 0, 2, 0},
        {"three rings", 8, 20, 20, 0, 3, 0},
        {"all rings", 8, 20, 20, 1, PNGBLEED_ALL_RINGS, 0},
        {"all rings, 16-bit", 16, 20, 20, 0, PNGBLEED_ALL_RINGS, 0},
        {"threshold", 8, 16, 16, 0, 1, 40},
        {"threshold, all rings", 8, 16, 16, 4, PNGBLEED_ALL_RINGS, 254},
        {"threshold, 16-bit", 16, 16, 16, 0, 2, 30000},
        {"everything hidden", 8, 6, 5, 0, PNGBLEED_ALL_RINGS, 255},
    };
    // Each case runs with three seeds. The reference works on a separate image and the library on
    // a padded copy, so the expected pixels do not depend on the library's own code.
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const SampleImage image = RandomImage(seed, c.width, c.height, c.depth == 8 ? 255 : 65535);
            const SampleImage expected = ReferenceBleed(image, c.rings, c.threshold);
            const pngbleed_options options = Options(c.rings, c.threshold);
            int result;
            // The two branches need buffers of different sample types, which end with their
            // branch. The pixels and the state of the padding are therefore copied out here and
            // checked once for both depths.
            SampleImage bled;
            bool padding;
            if (c.depth == 8) {
                PaddedRows<std::uint8_t> buffer(image, c.padBytes);
                result = pngbleed_bleed_rgba8(buffer.Data(), c.width, c.height, buffer.Stride(), &options);
                bled = buffer.Image();
                padding = buffer.PaddingIntact();
            } else {
                PaddedRows<std::uint16_t> buffer(image, c.padBytes);
                result = pngbleed_bleed_rgba16(buffer.Data(), c.width, c.height, buffer.Stride(), &options);
                bled = buffer.Image();
                padding = buffer.PaddingIntact();
            }
            EXPECT_EQ(bled, expected);
            // The return value reports a change, not mere success: 1 if the bleed altered a pixel
            // and 0 if the image came out as it went in. The reference decides which one is due.
            EXPECT_EQ(result, expected != image ? 1 : 0);
            EXPECT_TRUE(padding);
        }
    }
}

// A hidden pixel between a visible red and blue one: bled, it is purple.
std::vector<std::uint8_t> ThreePixels() { return {255, 0, 0, 255, 7, 7, 7, 0, 0, 0, 255, 255}; }

// Each call has one argument or option changed from a call that would otherwise be sound, so that
// the refusal can be put down to it. A row of three 8-bit pixels takes 3 x 4 = 12 bytes, which
// makes 12 the smallest good stride and 11 one byte short.
TEST(PngbleedApi, RefusesBadArgumentsAndLeavesTheBufferAsItWas) {
    const pngbleed_options good = Options();
    pngbleed_options noRings = Options(0), belowAll = Options(-2);
    // One above the largest alpha of each depth. 256 is too much for 8-bit samples but would do
    // for 16-bit ones, so the limit has to follow the function called.
    pngbleed_options threshold8 = Options(1, 256), threshold16 = Options(1, 65536);
    // Limits of zero and two pixels, against a buffer of three.
    pngbleed_options noPixels = Options(1, 0, 0), twoPixels = Options(1, 0, 2);
    std::vector<std::uint8_t> bytes = ThreePixels();
    // Sixteen words are four 16-bit pixels. Being zero throughout, they would show a stray write
    // of any other value.
    std::vector<std::uint16_t> words(16, 0);
    std::uint8_t* pixels = bytes.data();
    // Odd addresses for 16-bit samples.
    auto* misaligned = reinterpret_cast<std::uint16_t*>(reinterpret_cast<std::uint8_t*>(words.data()) + 1);
    // result holds the code a call has already returned, as the calls run while the array is being
    // filled.
    struct Call {
        const char* what;
        int result;
    };
    // Several calls describe far more memory than the buffers have, so they must be refused before
    // a pixel is touched. 20000 x 20000 is 400,000,000 pixels, above the limit of 268,435,456
    // though each side is allowed. With a stride of SIZE_MAX / 2 + 1 the third row starts at twice
    // that, which wraps to 0, so a bounds check done in plain size_t arithmetic would let it pass.
    const Call calls[] = {
        {"null pixels", pngbleed_bleed_rgba8(nullptr, 3, 1, 12, &good)},
        {"null options", pngbleed_bleed_rgba8(pixels, 3, 1, 12, nullptr)},
        {"stride below the row", pngbleed_bleed_rgba8(pixels, 3, 1, 11, &good)},
        {"rings 0", pngbleed_bleed_rgba8(pixels, 3, 1, 12, &noRings)},
        {"rings -2", pngbleed_bleed_rgba8(pixels, 3, 1, 12, &belowAll)},
        {"8-bit threshold above 255", pngbleed_bleed_rgba8(pixels, 3, 1, 12, &threshold8)},
        {"16-bit threshold above 65535", pngbleed_bleed_rgba16(words.data(), 2, 1, 16, &threshold16)},
        {"odd 16-bit stride", pngbleed_bleed_rgba16(words.data(), 1, 2, 9, &good)},
        {"misaligned 16-bit samples", pngbleed_bleed_rgba16(misaligned, 1, 1, 8, &good)},
        {"16-bit stride below the row", pngbleed_bleed_rgba16(words.data(), 2, 1, 15, &good)},
        {"side above 1,000,000", pngbleed_bleed_rgba8(pixels, 1000001, 1, 4000004, &good)},
        {"more pixels than the limit", pngbleed_bleed_rgba8(pixels, 20000, 20000, 80000, &good)},
        {"more pixels than max_pixels", pngbleed_bleed_rgba8(pixels, 3, 1, 12, &twoPixels)},
        {"max_pixels 0", pngbleed_bleed_rgba8(pixels, 3, 1, 12, &noPixels)},
        {"rows past the end of memory", pngbleed_bleed_rgba8(pixels, 3, 2, SIZE_MAX - 8, &good)},
        {"rows whose size overflows", pngbleed_bleed_rgba8(pixels, 3, 3, SIZE_MAX / 2 + 1, &good)},
    };
    for (const Call& call : calls) EXPECT_EQ(call.result, PNGBLEED_ERROR_ARGUMENT) << call.what;
    // One comparison after the whole set is enough: a write by any of the calls above would still
    // be there.
    EXPECT_EQ(bytes, ThreePixels());
    EXPECT_EQ(words, std::vector<std::uint16_t>(16, 0));

    // No pixels is no work, whatever the pointer.
    EXPECT_EQ(pngbleed_bleed_rgba8(nullptr, 0, 5, 0, &good), 0);
    // Either side may be zero. The null pointer and the stride of 0, both errors for an image with
    // pixels, are accepted here.
    EXPECT_EQ(pngbleed_bleed_rgba16(nullptr, 5, 0, 0, &good), 0);
}

// Fields past the size the caller's header knew take their defaults.
TEST(PngbleedApi, FieldsPastTheOptionsSizeTakeTheirDefaults) {
    pngbleed_options options = Options(0, 999);  // out of range, were they read
    // size now covers only itself, so rings falls back to 1 and the threshold to 0. The call would
    // fail if the 0 and 999 set above were used.
    options.size = sizeof options.size;
    std::vector<std::uint8_t> pixels = ThreePixels();
    EXPECT_EQ(pngbleed_bleed_rgba8(pixels.data(), 3, 1, 12, &options), 1);
    // The hidden pixel gets the mean of its two visible neighbours, rounded down: (255 + 0) / 2
    // gives 127 for red and for blue. Its alpha stays 0, so it is still invisible.
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 127, 0, 127, 0, 0, 0, 255, 255}));
    // Rings read, threshold not: two rings reach the far pixel.
    pixels = {255, 0, 0, 255, 7, 7, 7, 0, 7, 7, 7, 0};
    options.rings = 2;
    // The size ends exactly where alpha_threshold begins. rings is inside and counts, while the
    // 999 still held in the threshold lies outside.
    options.size = offsetof(pngbleed_options, alpha_threshold);
    EXPECT_EQ(pngbleed_bleed_rgba8(pixels.data(), 3, 1, 12, &options), 1);
    // The first ring colours the middle pixel from the red one, and the second colours the last
    // pixel from the middle one. With a single ring the last pixel would keep its 7, 7, 7.
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0}));
    // The first header's options end at alpha_threshold: no pixel limit read.
    options = Options(1, 0, 2);
    // A limit of 2 would refuse these three pixels if it were read. Ending the size after
    // alpha_threshold leaves max_pixels at its default, so the call succeeds.
    options.size = offsetof(pngbleed_options, alpha_threshold) + sizeof options.alpha_threshold;
    pixels = ThreePixels();
    EXPECT_EQ(pngbleed_bleed_rgba8(pixels.data(), 3, 1, 12, &options), 1);
}

// A program built against the first header, or calling by name, has a
// struct of 12 bytes: the function writes no byte past them, and the macro
// of this header fills every field.
TEST(PngbleedApi, OptionsInitWritesOnlyTheCallersFields) {
    constexpr std::size_t kFirstSize = 12;
    // Raw bytes filled with a known pattern make a write past the caller's fields visible, also
    // where the struct has padding.
    unsigned char bytes[sizeof(pngbleed_options)];
    std::memset(bytes, 0xAB, sizeof bytes);
    // The parentheses around the function name below keep the function-like macro from expanding,
    // so the exported function itself is called. It cannot know the caller's struct size and must
    // assume the 12 bytes of the first header.
    auto* options = reinterpret_cast<pngbleed_options*>(bytes);
    (pngbleed_options_init)(options);
    EXPECT_EQ(options->size, kFirstSize);
    EXPECT_EQ(options->rings, 1);
    EXPECT_EQ(options->alpha_threshold, 0u);
    for (std::size_t i = kFirstSize; i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], 0xAB) << i;
    std::vector<std::uint8_t> pixels = ThreePixels();
    // size is 12 here, so the library must do without max_pixels, which still holds the fill
    // pattern.
    EXPECT_EQ(pngbleed_bleed_rgba8(pixels.data(), 3, 1, 12, options), 1);

    std::memset(bytes, 0xAB, sizeof bytes);
    // A size that ends after rings, 8 bytes: the function may set size and rings, but must leave
    // alpha_threshold and what follows as they were.
    pngbleed_options_init_size(options, offsetof(pngbleed_options, rings) + sizeof options->rings);
    EXPECT_EQ(options->size, 8u);
    EXPECT_EQ(options->rings, 1);
    for (std::size_t i = 8; i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], 0xAB) << i;

    // Without parentheses this is the macro, which passes the size of the struct as this header
    // declares it. That is why max_pixels is filled this time.
    pngbleed_options_init(options);
    EXPECT_EQ(options->size, sizeof(pngbleed_options));
    EXPECT_EQ(options->max_pixels, 268435456u);
}

// Callers can rely on three things: error codes are negative, so they cannot be mistaken for the
// results 0 and 1; each listed code has a text of its own; and the library's version equals the
// one in the header compiled against.
TEST(PngbleedApi, CodesHaveTextsAndTheVersionIsTheProgramsOwn) {
    const int codes[] = {PNGBLEED_ERROR_ARGUMENT, PNGBLEED_ERROR_NO_MEMORY, PNGBLEED_ERROR_LOAD, PNGBLEED_ERROR_SAVE,
                         PNGBLEED_ERROR_INTERNAL};
    std::vector<std::string> texts;
    for (int code : codes) {
        EXPECT_LT(code, 0);
        texts.push_back(pngbleed_error_text(code));
        // -100 is not among the listed codes, so its text stands for an unknown code. A listed
        // code that gave the same text would have no entry of its own.
        EXPECT_NE(texts.back(), pngbleed_error_text(-100)) << code;
    }
    std::sort(texts.begin(), texts.end());
    // std::unique only finds equal neighbours, hence the sort before it. It returns the end when
    // no two texts are the same.
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
    EXPECT_STREQ(pngbleed_error_text(1), pngbleed_error_text(0));
    EXPECT_STREQ(pngbleed_version(), PNGBLEED_VERSION_TEXT);
}

// Four threads at once, each on its own buffer and its own file, from the
// first call on (the readers register under way), give what one thread gives.
TEST(PngbleedApi, FourThreadsAtOnceGiveWhatOneGives) {
    TempFolder folder;
    constexpr int kThreads = 4;
    std::vector<SampleImage> images;
    for (int t = 0; t < kThreads; ++t) {
        images.push_back(RandomImage(100 + t, 160, 120, 255));
        WriteFileBytes(folder / ("in" + std::to_string(t) + ".png"), RandomSpritePng(t + 1, 300, 200));
    }
    const pngbleed_options options = Options(PNGBLEED_ALL_RINGS, 3);
    // The result vectors get their full length before a thread starts. Each thread then writes
    // only the elements at its own index, so they need no lock and no reallocation can move them.
    std::vector<SampleImage> bled(kThreads);
    std::vector<int> bufferResults(kThreads), fileResults(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // The file call comes first in each thread so that the library's first use, with its
            // one-time set-up, happens in several threads together. t is captured by value because
            // the loop goes on changing its own.
            fileResults[t] = pngbleed_bleed_file((folder / ("in" + std::to_string(t) + ".png")).c_str(),
                                                 (folder / ("out" + std::to_string(t) + ".png")).c_str(), &options,
                                                 nullptr, 0);
            // Each round starts again from the unbled image, so each must give the same result.
            // The repeats make it likelier that the threads overlap; the values of the last round
            // are the ones checked.
            for (int round = 0; round < 5; ++round) {
                PaddedRows<std::uint8_t> buffer(images[t], 4);
                bufferResults[t] = pngbleed_bleed_rgba8(buffer.Data(), 160, 120, buffer.Stride(), &options);
                bled[t] = buffer.Image();
            }
        });
    // The results may be read only after the joins, which also make the threads' writes visible
    // here.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(bled[t], ReferenceBleed(images[t], PNGBLEED_ALL_RINGS, 3)) << t;
        EXPECT_EQ(bufferResults[t], 1);
        EXPECT_EQ(fileResults[t], 1);
        const std::string single = folder / ("single" + std::to_string(t) + ".png");
        // The same file is bled again with no other thread running. Its bytes are the standard for
        // the output written under load.
        EXPECT_EQ(pngbleed_bleed_file((folder / ("in" + std::to_string(t) + ".png")).c_str(), single.c_str(), &options,
                                      nullptr, 0),
                  1);
        EXPECT_EQ(ReadFileBytes(folder / ("out" + std::to_string(t) + ".png")), ReadFileBytes(single)) << t;
    }
}

const std::string kCorpus = PNGBLEED_CORPUS_DIR;

// What the command line says of a file it fails on, after its name.
std::string CommandLineReason(const std::string& source, const std::string& output,
                              std::vector<std::string> options = {}) {
    // Options go before the two paths. The vector is taken by value, so adding to it leaves the
    // caller's unchanged.
    options.push_back(source);
    options.push_back(output);
    const ToolResult result = RunToolWith(options);
    const std::string prefix = "pngbleed: " + source + ": ";
    const auto start = result.err.find(prefix);
    // This text cannot match a reason from the library, so the caller's comparison fails and shows
    // what the tool did print.
    if (start == std::string::npos) return "(no line for the file in: " + result.err + ")";
    const auto end = result.err.find_first_of("\r\n", start);
    // If no line break follows, end is npos. The length is then far larger than what is left, and
    // substr stops at the end of the text.
    return result.err.substr(start + prefix.size(), end - start - prefix.size());
}

TEST(PngbleedApi, AFileIsWrittenAsTheCommandLineWritesIt) {
    TempFolder folder;
    WriteFileBytes(folder / "sprite.png", RandomSpritePng(7, 40, 30));
    // Deflated in segments: more than 2 MiB of filtered rows.
    WriteFileBytes(folder / "sheet.png", RandomSpritePng(9, 1100, 1000));
    WriteFileBytes(folder / "opaque.png", EncodePng(2, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}}));
    // rings is the text for the command line and ringsValue the same setting for the library; the
    // two must agree in each row.
    struct FileCase {
        std::string source;
        std::string rings;
        int ringsValue;
        unsigned threshold = 0;
    };
    const FileCase cases[] = {
        {folder / "sprite.png", "1", 1},
        {folder / "sprite.png", "3", 3},
        {folder / "sprite.png", "all", PNGBLEED_ALL_RINGS},
        {folder / "sheet.png", "1", 1},
        {folder / "opaque.png", "1", 1},                  // copied whole
        {kCorpus + "/pngsuite/basn6a16.png", "2", 2},      // 16-bit, kept at 16
        {kCorpus + "/pngsuite/basn6a16.png", "1", 1, 100}, // its threshold 100 x 257
        {kCorpus + "/pngsuite/basn4a08.png", "1", 1},      // grey with alpha
        {kCorpus + "/pngsuite/tbbn3p08.png", "1", 1},      // palette with tRNS
        {kCorpus + "/pngsuite/g25n3p04.png", "1", 1},      // a gAMA chunk
        {kCorpus + "/bmpsuite/g/rgb32.bmp", "1", 1},       // BMP content, encoded as PNG
    };
    int number = 0;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.source + " rings " + c.rings);
        const std::string tool = folder / ("tool" + std::to_string(number) + ".png");
        // The number goes up only here, after the tool's name has used it, so both outputs of a
        // case carry the same number.
        const std::string library = folder / ("library" + std::to_string(number++) + ".png");
        const std::string threshold = std::to_string(c.threshold);
        ASSERT_EQ(RunToolWith({"-q", "--rings", c.rings, "--alpha-threshold", threshold, c.source, tool}).exitCode, 0);
        // Both sides take a file's threshold on the 8-bit scale, also for a 16-bit source: 100
        // then stands for 100 x 257 = 25700 of 65535.
        const pngbleed_options options = Options(c.ringsValue, c.threshold);
        // The marker shows that a successful call leaves the error buffer alone. An empty string
        // could not tell that from a call that cleared it.
        char error[200] = "untouched";
        const int result = pngbleed_bleed_file(c.source.c_str(), library.c_str(), &options, error, sizeof error);
        EXPECT_STREQ(error, "untouched");
        EXPECT_EQ(ReadFileBytes(library), ReadFileBytes(tool));
        // 1 exactly when the command line finds the file not bled.
        const int check =
            RunToolWith({"-q", "--check", "--rings", c.rings, "--alpha-threshold", threshold, c.source}).exitCode;
        EXPECT_EQ(result, check == 1 ? 1 : 0);
    }
}

// An opaque PNG whose pixels the bleed leaves as they are, with a gAMA chunk
// whose CRC is wrong: libpng reads it past the damage, so the library, as the
// command line, writes it anew instead of copying it.
TEST(PngbleedApi, ADamagedFileIsEncodedAgainAsTheCommandLineDoes) {
    TempFolder folder;
    const std::vector<std::uint8_t> sound = EncodePng(2, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}});
    // The 8 bytes of the PNG signature and the 25 of the IHDR chunk: 4 for the length, 4 for the
    // type, 13 of data and 4 for the CRC. The new chunk goes right after them, since gAMA has to
    // come before the image data.
    constexpr std::size_t kAfterHeader = 8 + 25;
    std::vector<std::uint8_t> damaged(sound.begin(), sound.begin() + kAfterHeader);
    AppendPngChunk(damaged, "gAMA", {0x00, 0x01, 0x86, 0xA0});
    // A chunk ends with its CRC, so the last byte now belongs to the CRC of gAMA. Flipping its
    // bits is certain to make it wrong. This has to happen before the rest of the file is
    // appended.
    damaged.back() ^= 0xFF;
    damaged.insert(damaged.end(), sound.begin() + kAfterHeader, sound.end());
    const std::string source = folder / "damaged.png", tool = folder / "tool.png", library = folder / "library.png";
    WriteFileBytes(source, damaged);

    const ToolResult result = RunToolWith({"-q", source, tool});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("damaged, so encoded again instead of copied"), std::string::npos) << result.err;
    const pngbleed_options options = Options();
    // The result is 0 because no pixel changed, although the file was encoded anew. 0 therefore
    // does not promise an output with the same bytes as the source.
    EXPECT_EQ(pngbleed_bleed_file(source.c_str(), library.c_str(), &options, nullptr, 0), 0);
    EXPECT_EQ(ReadFileBytes(library), ReadFileBytes(tool));
    EXPECT_NE(ReadFileBytes(library), damaged);
}

// The threshold on a file is that of an 8-bit buffer: the file's pixels bled
// as pngbleed_bleed_rgba8 bleeds them.
TEST(PngbleedApi, AFileTakesTheThresholdOfItsEightBitSamples) {
    TempFolder folder;
    // Both names hold UTF-8 letters outside ASCII, so the path handling is tested too. The second
    // literal is split because d is a hex digit and would otherwise be read as part of the escape
    // before it.
    const std::string source = folder / "spr\xc3\xafte.png", output = folder / "bl\xc3\xa9" "d.png";
    WriteFileBytes(source, RandomSpritePng(3, 48, 40));
    const pngbleed_options options = Options(2, 60);
    ASSERT_EQ(pngbleed_bleed_file(source.c_str(), output.c_str(), &options, nullptr, 0), 1);

    const PixmapRef before = ReadPngFile(source), after = ReadPngFile(output);
    ASSERT_TRUE(before && after);
    // The buffer call and the comparison below both count on four 8-bit samples per pixel in RGBA
    // order.
    ASSERT_EQ(before->format, FORMAT_RGBA8888);
    ASSERT_EQ(after->format, FORMAT_RGBA8888);
    // This bleeds the source's pixels in place, so from here on before holds the expected result.
    // The pitch serves as the stride.
    ASSERT_EQ(pngbleed_bleed_rgba8(before->pixels, 48, 40, before->pitch, &options), 1);
    // Rows are compared one at a time over their 48 x 4 = 192 bytes of pixels, as the two pixmaps
    // may differ in what lies between rows.
    for (int y = 0; y < 40; ++y) ASSERT_EQ(std::memcmp(before->PixelPtr(0, y), after->PixelPtr(0, y), 48 * 4), 0) << y;

    // Not what threshold 0 gives.
    const pngbleed_options plain = Options(2, 0);
    // If both calls ignored the threshold, the comparison above would still hold. A different file
    // for threshold 0 shows that 60 had an effect.
    ASSERT_EQ(pngbleed_bleed_file(source.c_str(), (folder / "plain.png").c_str(), &plain, nullptr, 0), 1);
    EXPECT_NE(ReadFileBytes(folder / "plain.png"), ReadFileBytes(output));
}

TEST(PngbleedApi, AFileThatFailsGivesTheCommandLinesReason) {
    TempFolder folder;
    WriteFileBytes(folder / "notes.png", {'h', 'e', 'l', 'l', 'o'});
    std::vector<std::uint8_t> cut = RandomSpritePng(1, 30, 30);
    // Half the file keeps the header, with its 30 x 30 size, but lacks the end of the image data.
    // The pixel limit test further down relies on that readable header.
    cut.resize(cut.size() / 2);
    WriteFileBytes(folder / "cut.png", cut);
    std::filesystem::create_directory(Utf8Path(folder / "folder.png"));
    WriteFileBytes(folder / "sprite.png", SpritePng());
    const pngbleed_options options = Options();
    // code is what the library must return. An empty reason is looked up by running the tool on
    // the same source; a fixed one is for cases where the tool would act differently.
    struct Failure {
        std::string source, output;
        int code;
        std::string reason;  // empty: the command line's
    };
    const Failure failures[] = {
        {folder / "missing.png", folder / "out.png", PNGBLEED_ERROR_LOAD, ""},
        {folder / "notes.png", folder / "out.png", PNGBLEED_ERROR_LOAD, ""},
        {folder / "cut.png", folder / "out.png", PNGBLEED_ERROR_LOAD, ""},
        // The command line walks a folder, writes into one, and makes a missing one.
        {folder / "folder.png", folder / "out.png", PNGBLEED_ERROR_LOAD, "is a folder"},
        {folder / "sprite.png", folder / "folder.png", PNGBLEED_ERROR_SAVE, "cannot save: is a folder"},
#ifndef _WIN32
        {folder / "sprite.png", folder / "missing/out.png", PNGBLEED_ERROR_SAVE,
         "cannot save: No such file or directory"},
#endif
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.source + " -> " + f.output);
        char error[200] = "";
        EXPECT_EQ(pngbleed_bleed_file(f.source.c_str(), f.output.c_str(), &options, error, sizeof error), f.code);
        EXPECT_EQ(error, f.reason.empty() ? CommandLineReason(f.source, folder / "tool.png") : f.reason);
        // A failed call must not leave an output behind, not even a partial one. As the cases
        // share out.png, a file left by one would also fail those after it.
        EXPECT_FALSE(std::filesystem::exists(Utf8Path(folder / "out.png")));
    }

    // The pixel limit, as --max-pixels gives it; a limit of the first call is
    // not kept by the next.
    char error[200] = "";
    // One below the 30 x 30 = 900 pixels of cut.png. The size is checked before the missing data
    // is noticed, so the reason is the limit and not the damage.
    const pngbleed_options limited = Options(1, 0, 899);
    EXPECT_EQ(pngbleed_bleed_file((folder / "cut.png").c_str(), (folder / "out.png").c_str(), &limited, error,
                                  sizeof error),
              PNGBLEED_ERROR_LOAD);
    EXPECT_STREQ(error, "too large: 30 \u00d7 30 pixels, above the limit of 899");
    EXPECT_EQ(error, CommandLineReason(folder / "cut.png", folder / "tool.png", {"--max-pixels", "899"}));
    WriteFileBytes(folder / "big.png", RandomSpritePng(1, 30, 30));  // cut.png whole: 900 pixels
    // The earlier options allow 268,435,456 pixels, so this would fail only if the 899 had stuck.
    // Both 0 and 1 count as success, since the limit is the point here and not whether a pixel
    // changed.
    EXPECT_GE(pngbleed_bleed_file((folder / "big.png").c_str(), (folder / "unlimited.png").c_str(), &options, error,
                                  sizeof error),
              0)
        << error;

    // The reason cut to the buffer, and no buffer at all.
    char small[8];
    // Eight bytes hold seven characters and the closing zero, so the text stops after "not a P".
    // The return code is not affected by the cut.
    EXPECT_EQ(pngbleed_bleed_file((folder / "notes.png").c_str(), (folder / "out.png").c_str(), &options, small,
                                  sizeof small),
              PNGBLEED_ERROR_LOAD);
    EXPECT_STREQ(small, "not a P");
    // With a null buffer the size of 99 must be ignored.
    EXPECT_EQ(pngbleed_bleed_file((folder / "notes.png").c_str(), (folder / "out.png").c_str(), &options, nullptr, 99),
              PNGBLEED_ERROR_LOAD);

    // Bad arguments: null paths or options, a threshold the command line refuses.
    const pngbleed_options high = Options(1, 256);
    const std::string source = folder / "sprite.png", output = folder / "out.png";
    EXPECT_EQ(pngbleed_bleed_file(nullptr, output.c_str(), &options, nullptr, 0), PNGBLEED_ERROR_ARGUMENT);
    EXPECT_EQ(pngbleed_bleed_file(source.c_str(), nullptr, &options, nullptr, 0), PNGBLEED_ERROR_ARGUMENT);
    EXPECT_EQ(pngbleed_bleed_file(source.c_str(), output.c_str(), nullptr, nullptr, 0), PNGBLEED_ERROR_ARGUMENT);
    EXPECT_EQ(pngbleed_bleed_file(source.c_str(), output.c_str(), &high, nullptr, 0), PNGBLEED_ERROR_ARGUMENT);
    // The source is a good sprite and the output path can be written, so an output here would mean
    // that a call went to work before checking its arguments.
    EXPECT_FALSE(std::filesystem::exists(Utf8Path(output)));
}

}  // namespace
}  // namespace pngbleed
