// The command line's --compression modes, run as a user runs them.
#include <gtest/gtest.h>
#include <png.h>

#include <random>

#include "tests/support/png_files.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

using testing::DecodePngAsRgba;
using testing::ReadFileBytes;
using testing::TempFolder;
using testing::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;

// A sheet of soft-coloured squares with transparent gaps and specks, 1024 x
// 320 RGBA: above one segment of 1 MiB, so fast cuts it in two (default's
// segments are 2 MiB, smallest's 4). And a small sprite of few colours.
Bytes SheetPng(int width, int height, int colours) {
    std::mt19937 random(11);
    std::vector<Bytes> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = x % 128 < 100 && y % 128 < 100 && random() % 64 != 0;
            const auto byte = [colours](int v) { return static_cast<std::uint8_t>(v % colours * (256 / colours)); };
            rows[y].insert(rows[y].end(), {byte(x / 7), byte(y / 5), byte((x + y) / 9), std::uint8_t(inside ? 255 : 0)});
        }
    }
    return testing::EncodePng(width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
}

void ExpectPngcheckPasses(const std::string& path) {
#ifndef _WIN32
    // pngcheck is a build dependency: when it is missing this fails.
    testing::ToolOptions options;
    options.arguments = {path};
    const testing::ToolResult result = testing::RunProgram("/usr/bin/pngcheck", options);
    EXPECT_EQ(result.exitCode, 0) << path << "\n" << result.out << result.err;
#else
    (void)path;  // the Windows files are compared with the Linux build's instead
#endif
}

TEST(CompressionModes, EveryModeWritesTheSamePixelsInTheSameBytesForEveryJobCount) {
    TempFolder source;
    WriteFileBytes(source / "sheet.png", SheetPng(1024, 320, 256));
    WriteFileBytes(source / "few.png", SheetPng(96, 64, 4));
    std::map<std::string, std::map<std::string, Bytes>> written;  // mode, file: bytes
    for (const char* mode : {"default", "fast", "smallest"}) {
        for (const char* jobs : {"1", "2"}) {
            TempFolder save;
            const testing::ToolResult result =
                testing::RunToolWith({"-q", "--compression", mode, "-j", jobs, source.Path().string(), save.Path().string()});
            ASSERT_EQ(result.exitCode, 0) << mode << " -j " << jobs << "\n" << result.err;
            for (const char* name : {"sheet.png", "few.png"}) {
                const Bytes file = ReadFileBytes(save / name);
                Bytes& first = written[mode][name];
                if (first.empty()) {
                    first = file;
                    ExpectPngcheckPasses(save / name);
                }
                EXPECT_TRUE(file == first) << mode << " -j " << jobs << " " << name;
            }
        }
    }
    for (const char* name : {"sheet.png", "few.png"}) {
        const Bytes& reference = written["default"][name];
        for (const char* mode : {"fast", "smallest"})
            EXPECT_EQ(DecodePngAsRgba(written[mode][name]), DecodePngAsRgba(reference)) << mode << " " << name;
        EXPECT_FALSE(written["fast"][name] == reference) << name;
        // Smallest keeps default's file where that is not larger.
        EXPECT_LE(written["smallest"][name].size(), reference.size()) << name;
    }
    EXPECT_LT(written["smallest"]["sheet.png"].size(), written["default"]["sheet.png"].size());
}

TEST(CompressionModes, AnUnknownModeIsAUsageError) {
    const testing::ToolResult result = testing::RunToolWith({"--compression", "best", "a", "b"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("--compression needs default, fast or smallest"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace pngbleed
