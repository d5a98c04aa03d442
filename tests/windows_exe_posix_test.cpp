// pngbleed.exe, cross-built for Windows and run under Wine as a user runs it,
// side by side with this build: the same files byte for byte and the same
// standard output, on the examples and on a folder of every kind of input.
// Skipped until the Windows build is there (make windows).
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <signal.h>

#include "tests/support/jpeg_files.h"
#include "tests/support/png_files.h"
#include "tests/support/slow_images.h"
#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tga_builder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const fs::path kWindowsBuild = PNGBLEED_WINDOWS_BUILD;
const fs::path kWine = "/usr/lib/wine/wine64";
const fs::path kCorpus = PNGBLEED_CORPUS_DIR;

// A path of this machine as Wine's Z: drive shows it, with "\" separators.
std::string WindowsPath(const fs::path& path) {
    std::string text = "Z:" + path.string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

class WindowsExe : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kWindowsBuild / "pngbleed.exe") || !fs::exists(kWine))
            GTEST_SKIP() << "no Windows build at " << kWindowsBuild << " (make windows)";
    }

    static ToolResult RunExe(const std::vector<std::string>& arguments, const std::string& input = "",
                             const std::string& workingFolder = "") {
        ToolOptions options;
        options.arguments = arguments;
        options.workingFolder = workingFolder;
        options.arguments.insert(options.arguments.begin(), (kWindowsBuild / "pngbleed.exe").string());
        options.input = input;
        options.environment["WINEPREFIX"] = (kWindowsBuild / "wineprefix").string();
        options.environment["WINEDEBUG"] = "-all";
        return RunProgram(kWine.string(), options);
    }

    // The release zip unpacked into a folder of the test's own.
    fs::path UnpackedZip() {
        fs::path zip;
        for (const auto& entry : fs::directory_iterator(kWindowsBuild))
            if (entry.path().extension() == ".zip") zip = entry.path();
        EXPECT_FALSE(zip.empty()) << "no zip in " << kWindowsBuild;
        ToolOptions options;
        options.arguments = {"-E", "tar", "xf", zip.string()};
        options.workingFolder = _unpacked.Path().string();
        EXPECT_EQ(RunProgram(PNGBLEED_CMAKE_COMMAND, options).exitCode, 0);
        return _unpacked.Path() / zip.stem();
    }

private:
    TempFolder _unpacked;
};

std::map<std::string, std::vector<std::uint8_t>> Files(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename()] = ReadFileBytes(entry.path());
    return files;
}

// Standard output without CR, cut into each entry's lines, sorted, then the
// closing lines: each system lists a folder in its own order (Wine sorts by
// name), and the command line ends its lines as the system's tools do.
std::vector<std::string> EntryBlocks(std::string out) {
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    const std::string closing = "\nFinished...\n";
    const bool closed = out.size() >= closing.size() && out.compare(out.size() - closing.size(), closing.size(), closing) == 0;
    const std::string body = closed ? out.substr(0, out.size() - closing.size()) : out;
    std::vector<std::string> blocks;
    for (std::size_t start = 0; start < body.size();) {
        std::size_t next = body.find("Loading.... ", start + 1);
        if (next == std::string::npos) next = body.size();
        blocks.push_back(body.substr(start, next - start));
        start = next;
    }
    std::sort(blocks.begin(), blocks.end());
    blocks.push_back(closed ? closing : "");
    return blocks;
}

// Standard error's lines without their ends and in name order, the run's
// time left out of the summary line.
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        lines.push_back(std::regex_replace(line, std::regex(" in [0-9.]+ s$"), ""));
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::uint8_t> Noise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// PngSuite (every colour type and depth, interlaced, odd sizes), BMP Suite
// under .png names, TGA and JPEG content named .png, and damaged files.
void FillMixedFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(kCorpus / "pngsuite"))
        if (entry.path().extension() == ".png") fs::copy_file(entry.path(), folder / entry.path().filename());
    for (const char* group : {"g", "q", "b"}) {
        if (!fs::is_directory(kCorpus / "bmpsuite" / group)) continue;
        for (const auto& entry : fs::directory_iterator(kCorpus / "bmpsuite" / group))
            fs::copy_file(entry.path(), folder / (std::string(group) + "-" + entry.path().filename().string() + ".png"));
    }
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t i = 0; i < 48; ++i) pixels.push_back((i % 3 == 0 ? 0u : 0xFF000000u) | (i * 0x050309u));
    WriteFileBytes((folder / "tga32.png").string(), TgaBuilder(2, 32, 8, 6).Descriptor(8).Pixels(pixels).Build());
    WriteFileBytes((folder / "tga-rle.png").string(),
                   TgaBuilder(10, 24, 8, 2).RunPacket(5, 0x123456).RawPacket({1, 2, 3}).RunPacket(8, 0xABCDEF).Build());
    WriteFileBytes((folder / "jpeg-grey.png").string(), EncodeJpeg(Noise(24 * 16, 1), 24, 16, 1));
    WriteFileBytes((folder / "jpeg-colour.png").string(),
                   EncodeJpeg(Noise(40 * 24 * 3, 2), 40, 24, 3, {.quality = 75, .subsampleChroma = true}));
    std::vector<std::uint8_t> cut = RandomSpritePng(3, 64, 48);
    cut.resize(cut.size() / 2);
    WriteFileBytes((folder / "cut.png").string(), cut);
    WriteFileBytes((folder / "noise.png").string(), Noise(3000, 3));
    WriteFileBytes((folder / "empty.png").string(), {});
}

TEST_F(WindowsExe, WritesTheSameFilesAndOutputAsThisBuild) {
    TempFolder mixed;
    FillMixedFolder(mixed.Path());
    for (const fs::path& source : {fs::path(PNGBLEED_SOURCE_DIR) / "examples/sprites", mixed.Path()}) {
        TempFolder linuxSave, windowsSave;
        ToolOptions options;
        options.arguments = {source.string(), linuxSave.Path().string()};
        const ToolResult linux = RunTool(options);
        // "\" in one folder, "/" in the other: both separate folders on Windows.
        const ToolResult windows = RunExe({WindowsPath(source), "Z:" + windowsSave.Path().string()});
        EXPECT_EQ(windows.exitCode, linux.exitCode) << source;
        EXPECT_EQ(EntryBlocks(windows.out), EntryBlocks(linux.out)) << source;
        EXPECT_EQ(SortedLines(windows.err), SortedLines(linux.err)) << source;
        const auto written = Files(linuxSave.Path());
        EXPECT_GT(written.size(), source == mixed.Path() ? 150u : 2u);
        EXPECT_TRUE(Files(windowsSave.Path()) == written) << source;
    }
}

// libdeflate's output, the joined segments and the reduced layouts are the
// same on both systems: the mixed folder (every colour type of PngSuite) and
// a sheet large enough to be cut into segments in every mode.
TEST_F(WindowsExe, EveryCompressionModeWritesTheSameBytesAsThisBuild) {
    TempFolder source;
    FillMixedFolder(source.Path());
    std::mt19937 random(7);
    std::vector<std::vector<std::uint8_t>> rows(1000);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1100; ++x) {
            const bool inside = x % 100 < 80 && y % 100 < 80 && random() % 50 != 0;
            rows[y].insert(rows[y].end(), {std::uint8_t(x / 3), std::uint8_t(y / 4), std::uint8_t((x ^ y) & 0xF0),
                                           std::uint8_t(inside ? 255 : 0)});
        }
    WriteFileBytes(source / "sheet.png", EncodePng(1100, 1000, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows));
    for (const char* mode : {"default", "fast", "smallest"}) {
        TempFolder linuxSave, windowsSave;
        ToolOptions options;
        options.arguments = {"-q", "--reencode", "-j", "2", "--compression", mode, source.Path().string(),
                             linuxSave.Path().string()};
        const ToolResult linux = RunTool(options);
        const ToolResult windows = RunExe({"-q", "--reencode", "-j", "2", "--compression", mode,
                                           WindowsPath(source.Path()), "Z:" + windowsSave.Path().string()});
        EXPECT_EQ(windows.exitCode, linux.exitCode) << mode;
        const auto written = Files(linuxSave.Path());
        EXPECT_GT(written.size(), 150u) << mode;
        EXPECT_TRUE(Files(windowsSave.Path()) == written) << mode;
    }
}

// The interactive run with answers on redirected standard input, as in the
// README: the folders, then one key for the final wait.
TEST_F(WindowsExe, InteractiveRunWithRedirectedInputMatchesThisBuild) {
    const std::string sprites = (fs::path(PNGBLEED_SOURCE_DIR) / "examples/sprites").string();
    TempFolder linuxSave, windowsSave;
    ToolOptions options;
    options.input = sprites + "\n" + linuxSave.Path().string() + "\nk";
    const ToolResult linux = RunTool(options);
    const ToolResult windows = RunExe({}, WindowsPath(sprites) + "\n" + WindowsPath(windowsSave.Path()) + "\nk");
    EXPECT_EQ(windows.exitCode, 0) << windows.err;
    EXPECT_EQ(EntryBlocks(windows.out), EntryBlocks(linux.out));
    EXPECT_EQ(std::count(windows.out.begin(), windows.out.end(), '\r'), 11);  // CR LF as on Linux
    EXPECT_EQ(windows.err, "Select Source folder... Select Save folder... ");
    EXPECT_TRUE(Files(windowsSave.Path()) == Files(linuxSave.Path()));

    // The input ends before any key: the wait ends as on Linux.
    const ToolResult ended = RunExe({}, WindowsPath(sprites) + "\n" + WindowsPath(windowsSave.Path()) + "\n");
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(EntryBlocks(ended.out), EntryBlocks(linux.out));
}

// -1 from the process is 255 in the wait status, after the fatal text.
TEST_F(WindowsExe, FatalErrorsEndWithStatusMinusOne) {
    const ToolResult cancelled = RunExe({}, "");
    EXPECT_EQ(cancelled.exitCode, 255);
    EXPECT_EQ(cancelled.out, "");
    EXPECT_EQ(cancelled.err, "Select Source folder... Tandrel Application: warning: No source directory selected... \n"
                             "No source directory selected... ");

    // A save folder that cannot be made: a file is in its way.
    TempFolder work;
    WriteFileBytes(work / "file", {1});
    const std::string sprites = (fs::path(PNGBLEED_SOURCE_DIR) / "examples/sprites").string();
    ToolOptions options;
    options.arguments = {sprites, work / "file/sub"};
    const ToolResult linux = RunTool(options);
    const ToolResult blocked = RunExe({WindowsPath(sprites), "Z:" + (work / "file/sub")});
    EXPECT_EQ(blocked.exitCode, 255);
    EXPECT_EQ(blocked.err, "pngbleed: cannot create Z:" + (work / "file/sub") + ": Not a directory\r\n");
    EXPECT_EQ(linux.err, "pngbleed: cannot create " + (work / "file/sub") + ": Not a directory\n");
}

// Wine turns SIGINT into the console's Ctrl-C event: the console control
// handler removes the temporary file being written before the process ends.
// (A closed console window goes through the same handler; Wine cannot send
// that event to a program whose standard streams are pipes.)
TEST_F(WindowsExe, CtrlCRemovesTheTemporaryFilesBeingWritten) {
    TempFolder source, save;
    for (const char* name : {"big1.png", "big2.png"}) WriteFileBytes(source / name, SlowPng());
    ToolOptions options;
    options.arguments = {(kWindowsBuild / "pngbleed.exe").string(), WindowsPath(source.Path()), WindowsPath(save.Path())};
    options.environment["WINEPREFIX"] = (kWindowsBuild / "wineprefix").string();
    options.environment["WINEDEBUG"] = "-all";
    options.signal = SIGINT;
    const fs::path watched = save.Path();
    bool seen = false;
    options.signalWhen = [&watched, &seen] { return seen = seen || HoldsTemporaryFile(watched); };
    options.timeoutSeconds = 120;
    RunProgram(kWine.string(), options);
    ASSERT_TRUE(seen) << "the run ended before it wrote a temporary file";
    for (const auto& [name, bytes] : Files(save.Path())) {
        EXPECT_FALSE(IsTemporaryFileName(name)) << name;
        EXPECT_TRUE(DecodeRawPng(bytes).ok) << name;
    }
}

// A device is written directly and in order, well past the first 64 KiB:
// no temporary file can be made beside it. Run from the source's folder, so
// that a temporary file made for the relative NUL would be left there.
TEST_F(WindowsExe, ADeviceOutputIsWrittenDirectly) {
    TempFolder folder;
    WriteFileBytes(folder / "big.png", SlowPng());
    for (const char* device : {"NUL", "\\\\.\\NUL"}) {
        const ToolResult result =
            RunExe({"--compression", "fast", "big.png", device}, "", folder.Path().string());
        EXPECT_EQ(result.exitCode, 0) << device << ": " << result.err;
        EXPECT_NE(result.out.find(std::string("Saving.... ") + device), std::string::npos) << result.out;
        EXPECT_EQ(ListingOrder(folder.Path()), std::vector<std::string>{"big.png"}) << device;
    }
}

// The release zip: the program, README.txt for Windows users, which tells
// how to drop items on the program and add it to Send To, and the rest.
TEST_F(WindowsExe, TheZipExplainsDroppingAndSendTo) {
    const fs::path folder = UnpackedZip();
    for (const char* file : {"pngbleed.exe", "README.txt", "README.md", "THIRD-PARTY-NOTICES.txt"})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    const auto readme = ReadFileBytes((folder / "README.txt").string());
    EXPECT_EQ(readme, ReadFileBytes(std::string(PNGBLEED_SOURCE_DIR) + "/doc/README-windows.txt"));
    const std::string text(readme.begin(), readme.end());
    for (const char* part : {"drop them on pngbleed.exe", "shell:sendto", "Send to > pngbleed", "--no-pause"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

// The zip carries the C library: pngbleed.dll, which exports the C
// functions and nothing else, its import library and the header.
TEST_F(WindowsExe, TheZipCarriesTheLibraryWhichExportsOnlyItsFunctions) {
    const fs::path folder = UnpackedZip();
    for (const char* file : {"pngbleed.dll", "libpngbleed.dll.a", "pngbleed.h"})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;

    ToolOptions dump;
    dump.arguments = {"-p", (folder / "pngbleed.dll").string()};
    const ToolResult dumped = RunProgram("/usr/bin/x86_64-w64-mingw32-objdump", dump);
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    // The name table lists "[   0] name" once per export, up to a blank line.
    std::set<std::string> exported;
    const std::regex entry(R"(\[\s*\d+\] (\w+))");
    const auto table = dumped.out.find("[Ordinal/Name Pointer] Table");
    ASSERT_NE(table, std::string::npos) << dumped.out;
    const std::string rest = dumped.out.substr(table, dumped.out.find("\n\n", table) - table);
    for (std::sregex_iterator it(rest.begin(), rest.end(), entry), end; it != end; ++it) exported.insert((*it)[1]);
    EXPECT_EQ(exported, (std::set<std::string>{"pngbleed_options_init", "pngbleed_options_init_size",
                                               "pngbleed_bleed_rgba8", "pngbleed_bleed_rgba16",
                                               "pngbleed_bleed_file", "pngbleed_error_text", "pngbleed_version"}));
}

}  // namespace
}  // namespace pngbleed
