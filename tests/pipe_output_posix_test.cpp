// An OUTPUT that cannot seek (a pipe, a FIFO): the tool writes the whole
// PNG in order, byte for byte what it writes to a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <random>

#include "image/file_stream.h"
#include "image/stream_exceptions.h"
#include "tests/support/png_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// Noise that hardly compresses, so every encode writes well over the
// stream's 64 KiB block, with a transparent band that the bleed changes
// unless the image is opaque (then the source is copied).
Bytes NoisySpritePng(bool opaque = false) {
    constexpr int kSide = 300;
    std::mt19937 random(32);
    std::vector<Bytes> rows(kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const bool hidden = !opaque && x % 50 < 10;
            for (int c = 0; c < 3; ++c) rows[y].push_back(hidden ? 0 : static_cast<std::uint8_t>(random()));
            rows[y].push_back(hidden ? 0 : 255);
        }
    }
    return EncodePng(kSide, kSide, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct PipeCase {
    const char* name;
    std::vector<std::string> options;
    bool opaque = false;
};

class PipeOutput : public ::testing::TestWithParam<PipeCase> {};

// Standard output is the test's pipe: OUTPUT /dev/stdout names it, as in
// `pngbleed in.png /dev/stdout | reader`. The progress lines stay out of it.
TEST_P(PipeOutput, StandardOutputGetsThePngAFileWould) {
    TempFolder folder;
    WriteFileBytes(folder / "in.png", NoisySpritePng(GetParam().opaque));
    std::vector<std::string> toFile = GetParam().options, toPipe = GetParam().options;
    toFile.insert(toFile.end(), {"in.png", "file.png"});
    toPipe.insert(toPipe.end(), {"in.png", "/dev/stdout"});
    ASSERT_EQ(RunToolWith(toFile, folder.Path().string()).exitCode, 0);
    const Bytes expected = ReadFileBytes(folder / "file.png");
    ASSERT_GT(expected.size(), 128u * 1024);

    const ToolResult piped = RunToolWith(toPipe, folder.Path().string());
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.err.find("cannot save"), std::string::npos) << piped.err;
    EXPECT_TRUE(AsBytes(piped.out) == expected) << piped.out.size() << " bytes piped, " << expected.size() << " in the file";
    EXPECT_TRUE(DecodeRawPng(AsBytes(piped.out)).ok);
}

INSTANTIATE_TEST_SUITE_P(Encodes, PipeOutput,
                         ::testing::Values(PipeCase{"default", {}}, PipeCase{"jobs", {"-j", "2"}},
                                           PipeCase{"fast", {"--compression", "fast", "-j", "2"}},
                                           PipeCase{"smallest", {"--compression", "smallest"}},
                                           PipeCase{"copy", {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO that a reader drains while the tool writes; the run prints its
// progress lines as usual.
TEST(FifoOutput, TheReaderGetsTheWholePng) {
    TempFolder folder;
    WriteFileBytes(folder / "in.png", NoisySpritePng());
    ASSERT_EQ(RunToolWith({"in.png", "file.png"}, folder.Path().string()).exitCode, 0);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&folder] { return ReadFileBytes(folder / "fifo"); });

    const ToolResult result = RunToolWith({"in.png", "fifo"}, folder.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Saving.... fifo"), std::string::npos) << result.out;
    EXPECT_TRUE(reader.get() == ReadFileBytes(folder / "file.png"));
}

// Bytes that have gone down a pipe cannot be written again: a seek back
// fails plainly instead of leaving a gap or a repeat in what the reader got.
TEST(FifoOutput, ASeekBackToBytesSentFails) {
    TempFolder folder;
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&fifo] { return ReadFileBytes(fifo); });
    {
        auto stream = TCStream::OpenFile(fifo, "wb");
        ASSERT_TRUE(stream);
        const Bytes block(100 * 1024, 7);
        EXPECT_EQ(stream->Write(block.data(), static_cast<std::int32_t>(block.size())), 100 * 1024);
        stream->Seek(10);
        stream->Write(block.data(), 1);
        EXPECT_THROW(stream->Flush(), TStreamWriteException);
        EXPECT_EQ(stream->WriteFailureMessage(), "Illegal seek");
    }
    EXPECT_EQ(reader.get().size(), 100u * 1024);
}

}  // namespace
}  // namespace pngbleed
