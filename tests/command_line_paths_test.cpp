// The command line's forms beyond SOURCE SAVE: one file, files in place,
// and checking files and folders, run on the built tool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/png_files.h"
#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Sets a file's modification time an hour back, so a rewrite shows.
void AgeFile(const std::string& path) {
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
}

// The runs share one work folder and build on each other: into exists from the start, and the
// new/deep/ run creates the new that new/plain is later written into.
TEST(CommandLinePaths, OneFileIsBledIntoAFileOrAFolderWhateverItsName) {
    TempFolder work;
    fs::create_directory(work.Path() / "into");
    WriteFileBytes(work / "sprite.data", SpritePng());

    // PNG bytes under the extension .data must load, so the content decides the format and not the
    // name. build/art does not exist yet, so this run also has to create the output's parents.
    ToolResult result = RunToolWith({"sprite.data", "build/art/out.png"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The "Saving.... " line names the file written.
    EXPECT_EQ(result.out, "Loading.... sprite.data\nProcessing...\nSaving.... build/art/out.png\n\nFinished...\n");
    ExpectBledSprite(work / "build/art/out.png");
    result = RunToolWith({"sprite.data", "into/"}, work.Path().string());
    EXPECT_NE(result.out.find("\nSaving.... into/sprite.data\n"), std::string::npos) << result.out;
    // An OUTPUT ending in a separator is a folder, made with its parents;
    // without one, a name without an extension is a file.
    result = RunToolWith({"sprite.data", "new/deep/"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("\nSaving.... new/deep/sprite.data\n"), std::string::npos) << result.out;
    ExpectBledSprite(work / "new/deep/sprite.data");
    result = RunToolWith({"sprite.data", "new/plain"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectBledSprite(work / "new/plain");

    // Without a trailing separator, into still counts as a folder because it exists, whereas
    // new/plain above did not and became a file. The earlier into/ run left a sprite.data there,
    // so this run also meets an existing output.
    result = RunToolWith({"-q", "sprite.data", "into"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    ExpectBledSprite(work / "into/sprite.data");

    // The sprite is 3 × 1, so its 3 pixels are one above the limit of 2.
    result = RunToolWith({"--max-pixels", "2", "sprite.data", "small.png"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 1);
    // rfind with position 0 can match at index 0 alone, which makes this a starts-with test; what
    // follows on standard error is left open.
    EXPECT_EQ(result.err.rfind("pngbleed: sprite.data: too large: 3 \u00D7 1 pixels, above the limit of 2\n", 0), 0u)
        << result.err;
    EXPECT_FALSE(fs::exists(work.Path() / "small.png"));

    WriteFileBytes(work / "broken.png", {1, 2});
    result = RunToolWith({"broken.png", "b.png"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("pngbleed: broken.png: not a PNG, TGA, JPEG or BMP image\n", 0), 0u) << result.err;
    EXPECT_FALSE(fs::exists(work.Path() / "b.png"));
}

TEST(CommandLinePaths, InPlaceRewritesOnlyImagesWhosePixelsChange) {
    TempFolder work;
    fs::create_directories(work.Path() / "art/ui");
    const auto opaque = EncodePng(2, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}});
    WriteFileBytes(work / "art/raw.png", SpritePng());
    // This sprite lies one level below art: the first run must pass it by, and the later run with
    // --recursive must pick it up.
    WriteFileBytes(work / "art/ui/raw.png", SpritePng());
    WriteFileBytes(work / "art/opaque.png", opaque);
    WriteFileBytes(work / "loose.png", SpritePng());
    for (const char* name : {"art/raw.png", "art/ui/raw.png", "art/opaque.png", "loose.png"}) AgeFile(work / name);
    // Read after AgeFile, so it holds the aged time: a rewrite with identical bytes would pass the
    // content comparison below but move this time forward by about an hour.
    const auto opaqueTime = fs::last_write_time(work / "art/opaque.png");

    ToolResult result = RunToolWith({"--in-place", "art", "loose.png"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectBledSprite(work / "art/raw.png");
    ExpectBledSprite(work / "loose.png");
    EXPECT_EQ(ReadFileBytes(work / "art/ui/raw.png"), SpritePng());  // not recursive
    EXPECT_EQ(ReadFileBytes(work / "art/opaque.png"), opaque);
    EXPECT_EQ(fs::last_write_time(work / "art/opaque.png"), opaqueTime);
    EXPECT_NE(result.out.find("Unchanged: " + LineName("art/opaque.png") + "\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Saving.... " + LineName("art/raw.png") + "\n"), std::string::npos) << result.out;
    // art/raw.png and loose.png are the 2 saved, art/opaque.png is the 1 unchanged, and
    // art/ui/raw.png is not counted. The match stops at "in " because the elapsed time after it
    // varies.
    EXPECT_NE(result.err.find("pngbleed: 2 saved, 1 unchanged, 0 failed in "), std::string::npos) << result.err;

    // A second run finds everything bled and touches nothing.
    const auto bledTime = fs::last_write_time(work / "loose.png");
    // --recursive now reaches art/ui/raw.png, which is still unbled, so this run does rewrite that
    // one; loose.png, bled by the first run, must keep its time.
    result = RunToolWith({"--in-place", "--recursive", "art", "loose.png"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectBledSprite(work / "art/ui/raw.png");
    EXPECT_EQ(fs::last_write_time(work / "loose.png"), bledTime);
    result = RunToolWith({"--check", "--recursive", "art", "loose.png"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

TEST(CommandLinePaths, CheckTakesFilesAndFoldersAndWarnsOfFoldersWithoutImages) {
    TempFolder work;
    fs::create_directories(work.Path() / "empty");
    fs::create_directories(work.Path() / "art");
    WriteFileBytes(work / "art/raw.png", SpritePng());
    // PNG bytes under a .txt name: a file given directly is checked whatever its extension.
    WriteFileBytes(work / "notes.txt", SpritePng());
    const auto before = FilesBelow(work.Path());

    const ToolResult result = RunToolWith({"--check", "art", "notes.txt", "empty"}, work.Path().string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "Not bled: " + LineName("art/raw.png") + "\nNot bled: notes.txt\n");
    EXPECT_NE(result.err.find("pngbleed: empty: no PNG entries\n"), std::string::npos) << result.err;
    // The folder without images adds nothing to the counts; the 2 are art/raw.png and notes.txt.
    EXPECT_NE(result.err.find("pngbleed: 2 checked, 2 not bled (rings 1)\n"), std::string::npos) << result.err;
    // FilesBelow pairs names with contents, so this catches a changed file as well as a new one.
    EXPECT_EQ(FilesBelow(work.Path()), before);

}

// A PATH, SOURCE or FILE that does not exist is a problem as an image that
// does not load is: a line, the other paths handled, the summary counting
// it and exit status 1.
TEST(CommandLinePaths, AMissingPathIsAProblemAndTheOthersAreStillHandled) {
    TempFolder work;
    fs::create_directories(work.Path() / "art");
    WriteFileBytes(work / "art/raw.png", SpritePng());
    WriteFileBytes(work / "raw.png", SpritePng());
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string summary;  // the start of standard error's last line
    };
    // The cases share one folder and their order matters: --check must run while art/raw.png is
    // still unbled, since the --in-place case after it bleeds that file. gone is the first missing
    // path in each list, so its line can be required to open standard error.
    const Case cases[] = {
        {{"--check", "gone", "art", "raw.png"}, "Not bled: " + LineName("art/raw.png") + "\nNot bled: raw.png\n",
         "pngbleed: 2 checked, 2 not bled, 1 path not found (rings 1)\n"},
        {{"--in-place", "art", "gone", "also-gone"},
         ProgressLines(LineName("art/raw.png"), true, "\n") + "\nFinished...\n",
         "pngbleed: 1 saved, 0 unchanged, 0 failed, 2 paths not found in "},
        {{"gone", "out"}, "\nFinished...\n", "pngbleed: 0 saved, 0 failed, 1 path not found in "},
        {{"gone", "out.png"}, "\nFinished...\n", "pngbleed: 0 saved, 0 failed, 1 path not found in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ToolResult result = RunToolWith(c.arguments, work.Path().string());
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err.rfind("pngbleed: gone: No such file or directory\n", 0), 0u) << result.err;
        // With the line break in front, the summary has to start a line of its own and cannot
        // match inside another message.
        EXPECT_NE(result.err.find("\n" + c.summary), std::string::npos) << result.err;
    }
    // Bled by the --in-place case, although two of its three paths were missing.
    ExpectBledSprite(work / "art/raw.png");
    EXPECT_FALSE(fs::exists(work.Path() / "out.png"));
}

}  // namespace
}  // namespace pngbleed
