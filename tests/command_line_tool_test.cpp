// The built tool in its command-line mode, run as a script would run it.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>

#include <jpeglib.h>
#include <libdeflate.h>

#include "tests/support/png_files.h"
#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Ends standard output of a run that saves, even when the source is missing and no file was
// listed. A run with --check does not print it.
const std::string kClosing = "\nFinished...\n";

// The progress text expected for one file, with bare line feeds as the command-line mode writes
// them; the interactive mode ends its lines with "\r\n".
std::string Lines(const std::string& name, bool loads) { return ProgressLines(name, loads, "\n"); }

// Standard error without its last line, the summary with its timing.
std::string WithoutSummary(const std::string& err) {
    // The timing differs between runs, so the summary must go before two runs can be compared.
    // "pngbleed: a\npngbleed: 1 saved\n" becomes "pngbleed: a\n", and text without the prefix
    // comes back whole. The check for empty text keeps size() - 1 from wrapping round.
    const std::size_t last = err.rfind("pngbleed: ", err.empty() ? 0 : err.size() - 1);
    return last == std::string::npos ? err : err.substr(0, last);
}

ToolResult RunWith(const std::vector<std::string>& arguments, const std::string& workingFolder = "") {
    return RunToolWith(arguments, workingFolder);
}

// Files in subfolders are included and folders are not, so comparing two of these maps, or their
// sizes, covers a whole tree.
std::map<std::string, std::vector<std::uint8_t>> Files(const fs::path& folder) { return FilesBelow(folder); }

// Two files that load, one of them with its extension in capitals, one that ends inside the PNG
// signature, one that is no PNG, and a folder named like one. A run must report 2 saved and 2
// failed: notes.txt is passed over without a message and is in neither count.
void FillMixedFolder(const TempFolder& folder) {
    WriteFileBytes(folder / "a.png", SpritePng());
    WriteFileBytes(folder / "B.PNG", RandomSpritePng(1, 17, 9));
    WriteFileBytes(folder / "broken.png", {0x89, 'P', 'N', 'G'});
    WriteFileBytes(folder / "notes.txt", {1});
    fs::create_directory(folder / "dir.png");
}

TEST(CommandLineTool, MatchesTheInteractiveRunWithLineFeedsAndReasons) {
    TempFolder source, interactiveSave, commandSave;
    FillMixedFolder(source);
    ToolOptions interactive;
    // The interactive mode reads its two answers from standard input, the source folder first and
    // the save folder second.
    interactive.input = source.Path().string() + "\n" + interactiveSave.Path().string() + "\n";
    const ToolResult asked = RunTool(interactive);
    const ToolResult given = RunWith({source.Path().string(), commandSave.Path().string()});
    std::string askedWithLineFeeds = asked.out;
    // Each pass removes one carriage return that stands before a line feed, until none is left.
    // Other carriage returns would stay and make the comparison fail.
    for (std::size_t at; (at = askedWithLineFeeds.find("\r\n")) != std::string::npos;) askedWithLineFeeds.erase(at, 1);
    EXPECT_EQ(given.out, askedWithLineFeeds);
    EXPECT_EQ(given.exitCode, 1);  // broken.png and dir.png do not load
    // PngImagesOf is applied to both sides, so this does not ask for identical file bytes, unlike
    // the comparison between job counts further down.
    EXPECT_EQ(PngImagesOf(Files(commandSave.Path())), PngImagesOf(Files(interactiveSave.Path())));
    EXPECT_EQ(Files(commandSave.Path()).size(), 2u);

    // One line per problem, then the summary.
    const std::string err = WithoutSummary(given.err);
    EXPECT_EQ(err.rfind("pngbleed: ", 0), 0u) << given.err;
    EXPECT_NE(err.find("pngbleed: dir.png: is a folder\n"), std::string::npos) << given.err;
    EXPECT_NE(err.find("pngbleed: broken.png: "), std::string::npos) << given.err;
    // Two line feeds mean two problem lines, so a reason from the PNG library must not spread over
    // several lines.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << given.err;
    EXPECT_EQ(given.err.find('\r'), std::string::npos);
    EXPECT_NE(given.err.find("pngbleed: 2 saved, 2 failed in "), std::string::npos) << given.err;
    EXPECT_EQ(given.err.back(), '\n');
}

TEST(CommandLineTool, ExitStatusesAndTheSaveFolder) {
    TempFolder work;
    fs::create_directories(work.Path() / "good");
    WriteFileBytes(work / "good/a.png", SpritePng());
    // Relative folders are taken from the current folder; a missing save
    // folder is made, with its parents.
    ToolResult result = RunWith({"good", "out/deep"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, Lines("a.png", true) + kClosing);
    ExpectBledSprite(work / "out/deep/a.png");

    // A folder already holds the name the output needs. The image still loads, so its progress
    // lines come first and the saving error follows them.
    fs::create_directories(work.Path() / "out2/a.png");  // the output cannot be created
    result = RunWith({"good", "out2"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, Lines("a.png", true) + "Error saving image...a.png\n" + kClosing);
    EXPECT_EQ(result.err.rfind("pngbleed: a.png: cannot save " + LineName("out2/a.png") + ": ", 0), 0u) << result.err;

    // A source that does not exist counts as a failed run with status 1, and nothing is listed
    // before the closing text.
    result = RunWith({"missing", "out"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, kClosing);
    EXPECT_EQ(result.err.rfind("pngbleed: missing: No such file or directory\n", 0), 0u) << result.err;

    WriteFileBytes(work / "file", {1});
    // "file" is a regular file, so no folder can be made below it. Without a save folder the run
    // cannot begin, which has its own status, apart from 1 for failed files and 2 for usage
    // errors.
    result = RunWith({"good", "file/sub"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.err.rfind("pngbleed: cannot create file/sub: ", 0), 0u) << result.err;
    EXPECT_EQ(Files(work.Path()).size(), 3u);  // the source, the one good output and the file
}

TEST(CommandLineTool, UsageErrorsTakeOneLineAndHelpListsEveryOption) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"only-one"}, {"a", "b", "c"}, {"--frobnicate", "a", "b"}, {"-j", "x", "a", "b"}, {"--check"}}) {
        const ToolResult result = RunWith(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments[0];
        EXPECT_EQ(result.out, "");
        // One line feed ends the problem and one ends the hint. Standard output stays empty, so a
        // script that reads it gets no error text.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
        EXPECT_EQ(result.err.rfind("pngbleed: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("\nTry 'pngbleed --help' for more information.\n"), std::string::npos);
    }
    const ToolResult help = RunWith({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--jobs", "--rings", "--check", "--recursive", "--in-place", "--quiet", "--max-pixels",
                               "--version", "FILE OUTPUT"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // Beside the FILE OUTPUT form: when OUTPUT is a file and when a folder.
#ifdef _WIN32
    const std::string endings = "\\ or /";
#else
    const std::string endings = "/";
#endif
    // The match is exact, including the line break and the 41 spaces of indent, so rewording or
    // realigning this part of the help needs the same change here.
    const std::string outputNote = "FILE OUTPUT    OUTPUT without an extension is a file;\n" + std::string(41, ' ') +
                                   "one ending in " + endings + " is a folder\n";
    EXPECT_NE(help.out.find(outputNote), std::string::npos) << help.out;
}

// Splits a packed version number, where scale is the room given to each of the two lower parts.
// Dotted(10203, 100) gives 1, then 102 % 100 = 2, then 3, so "1.2.3"; Dotted(1002003, 1000) gives
// the same.
std::string Dotted(unsigned number, unsigned scale) {
    return std::to_string(number / scale / scale) + "." + std::to_string(number / scale % scale) + "." +
           std::to_string(number % scale);
}

// The lines a build cache keys on, checked against what the libraries
// linked into this test report in their own number form.
TEST(CommandLineTool, VersionNamesTheCodecLibrariesAsLinked) {
    const ToolResult version = RunWith({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    const std::size_t firstLineEnd = version.out.find('\n');
    ASSERT_NE(firstLineEnd, std::string::npos) << version.out;
    EXPECT_EQ(version.out.rfind("pngbleed ", 0), 0u) << version.out;
    // libpng and zlib are asked through a function call, so they answer for the library in use.
    // The other two are known here just by their header constants, which is why their lines carry
    // the note. The whole remainder is compared, so order and extra lines matter.
    const std::string libraries = "libpng " + Dotted(png_access_version_number(), 100) + "\n" +
                                  "zlib " + zlibVersion() + "\n" +
                                  "libjpeg-turbo " + Dotted(LIBJPEG_TURBO_VERSION_NUMBER, 1000) +
                                  " (built with; the library reports no version as it runs)\n" +
                                  "libdeflate " + std::to_string(LIBDEFLATE_VERSION_MAJOR) + "." +
                                  std::to_string(LIBDEFLATE_VERSION_MINOR) +
                                  " (built with; the library reports no version as it runs)\n";
    EXPECT_EQ(version.out.substr(firstLineEnd + 1), libraries);
}

TEST(CommandLineTool, JobsGiveTheSameOutputAndFiles) {
    TempFolder source, one, two, all;
    for (int i = 0; i < 40; ++i) {
        const std::string name = std::to_string(i) + ".png";
        // The sizes grow from 16 by 24 for 0.png to 289 by 28 for 39.png, so files worked on
        // together can finish out of order while the output must still keep the sequential one.
        WriteFileBytes(source / name, RandomSpritePng(i, 16 + i * 7, 24 + i % 5));
    }
    WriteFileBytes(source / "broken.png", {1, 2, 3});
    // The signature is complete here and the data stops right after it, so this file fails at a
    // later point than broken.png. Two failures also let the order of the problem lines be
    // compared.
    WriteFileBytes(source / "worse.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    const ToolResult sequential = RunWith({source.Path().string(), one.Path().string()});
    const ToolResult parallel = RunWith({"-j", "2", source.Path().string(), two.Path().string()});
    const ToolResult everyCore = RunWith({"--jobs=0", source.Path().string(), all.Path().string()});
    EXPECT_EQ(sequential.exitCode, 1);
    EXPECT_EQ(parallel.exitCode, 1);
    EXPECT_EQ(parallel.out, sequential.out);
    EXPECT_EQ(everyCore.out, sequential.out);
    EXPECT_EQ(WithoutSummary(parallel.err), WithoutSummary(sequential.err));
    EXPECT_EQ(WithoutSummary(everyCore.err), WithoutSummary(sequential.err));
    // Raw bytes are compared, so the number of jobs must not influence the encoding either.
    EXPECT_EQ(Files(two.Path()), Files(one.Path()));
    EXPECT_EQ(Files(all.Path()), Files(one.Path()));
    EXPECT_EQ(Files(one.Path()).size(), 40u);
}

// A 7 x 1 sprite: one visible pixel at the left, six transparent ones.
std::vector<std::uint8_t> LineSprite() {
    // Zero bytes make all seven pixels transparent black; the copy then makes the first one
    // opaque.
    std::vector<std::uint8_t> row(7 * 4, 0);
    const std::uint8_t visible[] = {200, 100, 50, 255};
    std::copy(visible, visible + 4, row.begin());
    return EncodePng(7, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {row});
}

TEST(CommandLineTool, RingsReachFurtherAndOneRingIsTheDefault) {
    TempFolder source, byDefault, oneRing, threeRings, allRings;
    WriteFileBytes(source / "line.png", LineSprite());
    WriteFileBytes(source / "sprite.png", RandomSpritePng(5, 40, 30));
    ASSERT_EQ(RunWith({source.Path().string(), byDefault.Path().string()}).exitCode, 0);
    ASSERT_EQ(RunWith({"--rings", "1", source.Path().string(), oneRing.Path().string()}).exitCode, 0);
    ASSERT_EQ(RunWith({"--rings", "3", source.Path().string(), threeRings.Path().string()}).exitCode, 0);
    ASSERT_EQ(RunWith({"--rings=all", source.Path().string(), allRings.Path().string()}).exitCode, 0);
    EXPECT_EQ(Files(oneRing.Path()), Files(byDefault.Path()));

    const auto colouredPixels = [](const std::string& path) {
        PixmapRef pixmap = ReadPngFile(path);
        int coloured = 0;
        // 0x00C86432 is the visible colour 200, 100, 50 with alpha 0, so the visible pixel itself
        // is not counted. Each ring colours one more pixel to the right: 1 by default, 3 for three
        // rings, and 6 for all, where the row ends.
        for (int x = 0; x < pixmap->width; ++x) coloured += ReadPixel(*pixmap, x, 0) == 0x00C86432u;
        return coloured;
    };
    EXPECT_EQ(colouredPixels(byDefault / "line.png"), 1);
    EXPECT_EQ(colouredPixels(threeRings / "line.png"), 3);
    EXPECT_EQ(colouredPixels(allRings / "line.png"), 6);
}

TEST(CommandLineTool, CheckListsWhatIsNotBledAndWritesNothing) {
    TempFolder source, bled;
    WriteFileBytes(source / "raw.png", SpritePng());
    // An image without transparent pixels has nothing to bleed, so it is checked but not listed: 2
    // checked, 1 not bled.
    WriteFileBytes(source / "opaque.png", EncodePng(2, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}}));
    ASSERT_EQ(RunWith({source.Path().string(), bled.Path().string()}).exitCode, 0);
    // Compared again at the end, to show that the checks left the source folder as it was.
    const auto before = Files(source.Path());

    ToolResult result = RunWith({"--check", bled.Path().string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");

    result = RunWith({"--check", source.Path().string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "Not bled: raw.png\n");
    EXPECT_NE(result.err.find("pngbleed: 2 checked, 1 not bled (rings 1)\n"), std::string::npos) << result.err;
    // Bled once is not bled for three rings.
    result = RunWith({"--check", "--rings", "3", bled.Path().string()});
    EXPECT_EQ(result.exitCode, 0);  // a 3 x 1 sprite has nothing beyond its first ring

    WriteFileBytes(bled / "broken.png", {7});
    result = RunWith({"--check", bled.Path().string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "Error loading image...broken.png\n");
    EXPECT_EQ(Files(source.Path()), before);
}

TEST(CommandLineTool, RecursiveMirrorsTheTree) {
    TempFolder source, save;
    fs::create_directories(source.Path() / "ui/icons");
    fs::create_directories(source.Path() / "empty");
    WriteFileBytes(source / "a.png", SpritePng());
    WriteFileBytes(source / "ui/a.png", SpritePng());
    // The same name on three levels: if the tree were flattened, the outputs would overwrite each
    // other and fewer than three files would remain.
    WriteFileBytes(source / "ui/icons/a.png", SpritePng());
#ifndef _WIN32
    fs::create_directory_symlink(source.Path() / "ui", source.Path() / "link");  // not followed
#endif

    const ToolResult result = RunWith({"--recursive", source.Path().string(), save.Path().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : {"a.png", "ui/a.png", "ui/icons/a.png"}) {
        ExpectBledSprite(save / name);
        EXPECT_NE(result.out.find(Lines(LineName(name), true)), std::string::npos) << name;
    }
    // A folder without images is mirrored too, while the link must not appear in the output even
    // as an empty folder.
    EXPECT_TRUE(fs::is_directory(save.Path() / "empty"));
    EXPECT_FALSE(fs::exists(save.Path() / "link"));
    EXPECT_EQ(Files(save.Path()).size(), 3u);
}

TEST(CommandLineTool, RecursiveNeverWalksIntoItsOwnOutput) {
    TempFolder source;
    WriteFileBytes(source / "a.png", SpritePng());
    fs::create_directory(source.Path() / "out");
    const ToolResult result =
        RunWith({"--recursive", source.Path().string(), (source.Path() / "out").string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, Lines("a.png", true) + kClosing);
    // The source image and out/a.png. Walking into the save folder would list a second file and
    // could add out/out/a.png.
    EXPECT_EQ(Files(source.Path()).size(), 2u);
}

}  // namespace
}  // namespace pngbleed
