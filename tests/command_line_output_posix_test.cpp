// How the command line speaks inside pipelines: quiet runs, a standard
// output that goes away, the live counter on a terminal, and a fatal error
// with several jobs.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <random>

#include "tests/support/png_files.h"
#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

void FillSprites(const TempFolder& folder, int count) {
    for (int i = 0; i < count; ++i) WriteFileBytes(folder / (std::to_string(i) + ".png"), RandomSpritePng(i, 20, 20));
}

ToolResult RunShell(const std::string& script, const std::map<std::string, std::string>& environment = {}) {
    ToolOptions options;
    options.arguments = {"-c", script};
    options.environment = environment;
    options.environment["TOOL"] = PNGBLEED_BINARY;
    return RunProgram("/bin/bash", options);
}

TEST(CommandLineOutput, QuietPrintsOnlyProblems) {
    TempFolder source, save;
    FillSprites(source, 3);
    WriteFileBytes(source / "broken.png", {1});
    const ToolResult result = RunToolWith({"-q", source.Path().string(), save.Path().string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "pngbleed: broken.png: not a PNG, TGA, JPEG or BMP image\n");
    EXPECT_EQ(FilesBelow(save.Path()).size(), 3u);
}

TEST(CommandLineOutput, AStandardOutputThatGoesAwayStopsOnlyTheProgressLines) {
    TempFolder source, closedPipe, fullDisk;
    FillSprites(source, 30);
    struct Case {
        const char* name;
        std::string script;
        const TempFolder& save;
    };
    const Case cases[] = {
        // A pipe whose reader is gone before the tool starts: the FIFO is
        // opened for reading and writing, then for writing, then the reading
        // side is closed, so every write fails however fast the tool runs.
        {"pipe",
         "f=$(mktemp -u); mkfifo \"$f\"; exec 3<>\"$f\" 4>\"$f\" 3<&-; rm \"$f\"; \"$TOOL\" \"$SRC\" \"" +
             closedPipe.Path().string() + "\" >&4",
         closedPipe},
        {"full", "\"$TOOL\" \"$SRC\" \"" + fullDisk.Path().string() + "\" >/dev/full", fullDisk},
    };
    for (const Case& c : cases) {
        const ToolResult result = RunShell(c.script, {{"SRC", source.Path().string()}});
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_EQ(FilesBelow(c.save.Path()).size(), 30u) << c.name;
        EXPECT_NE(result.err.find("pngbleed: standard output: "), std::string::npos) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find("pngbleed: 30 saved, 0 failed in "), std::string::npos) << c.name << ": " << result.err;
    }
}

TEST(CommandLineOutput, ACounterRunsOnATerminalAndNowhereElse) {
    TempFolder source, save, again;
    FillSprites(source, 3);
    // script(1) gives the tool a terminal for both of its outputs.
    const ToolResult onTerminal = RunProgram(
        "/usr/bin/script", [&] {
            ToolOptions options;
            options.arguments = {"-qec", std::string(PNGBLEED_BINARY) + " " + source.Path().string() + " " +
                                             save.Path().string(),
                                 "/dev/null"};
            return options;
        }());
    EXPECT_EQ(onTerminal.exitCode, 0) << onTerminal.out;
    EXPECT_NE(onTerminal.out.find("[ 1/3 ] "), std::string::npos) << onTerminal.out;
    EXPECT_NE(onTerminal.out.find("\r\x1b[K"), std::string::npos);
    EXPECT_EQ(FilesBelow(save.Path()).size(), 3u);

    const ToolResult piped = RunToolWith({source.Path().string(), again.Path().string()});
    EXPECT_EQ(piped.err.find("[ "), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find('\r'), std::string::npos);
}

// Opaque noise: it does not compress, so its output is as large as its input.
std::vector<std::uint8_t> NoisePng(int side) {
    std::mt19937 random(static_cast<unsigned>(side));
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(side));
    for (auto& row : rows)
        for (int x = 0; x < side * 3; ++x) row.push_back(static_cast<std::uint8_t>(random()));
    return EncodePng(side, side, PNG_COLOR_TYPE_RGB, 8, rows);
}

// A file size limit fails the write of one large output. Whatever the
// workers finished besides it is listed before the fatal line.
TEST(CommandLineOutput, AFatalSaveNamesTheFileAndEveryWrittenFileIsListed) {
    TempFolder work;
    fs::create_directory(work.Path() / "src");
    for (int i = 0; i < 12; ++i) WriteFileBytes(work / ("src/" + std::to_string(i) + ".png"), RandomSpritePng(i, 16, 16));
    WriteFileBytes(work / "src/big.png", NoisePng(200));
    for (const char* jobs : {"1", "2"}) {
        const std::string out = std::string("out") + jobs;
        ToolOptions options;
        options.arguments = {"-c", "ulimit -f 64 && trap '' XFSZ && exec \"$TOOL\" -j " + std::string(jobs) + " src " + out};
        options.environment["TOOL"] = PNGBLEED_BINARY;
        options.workingFolder = work.Path().string();
        const ToolResult result = RunProgram("/bin/bash", options);
        EXPECT_EQ(result.exitCode, 255) << jobs << ": " << result.err;
        EXPECT_EQ(result.err, "pngbleed: cannot save " + out + "/big.png: File too large\n") << jobs;
        for (const auto& [name, bytes] : FilesBelow(work.Path() / out))
            EXPECT_NE(result.out.find("Saving.... " + name + "\n"), std::string::npos) << jobs << ": " << name;
        EXPECT_FALSE(fs::exists(work.Path() / out / "big.png"));
    }
}

}  // namespace
}  // namespace pngbleed
