// Items dropped on the program (--ask-save), run on the built tool as a
// person's drop runs it. Without a display the save folder is asked for on
// the console, so the answers come on standard input; under Wine too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/png_files.h"
#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const std::string kClosing = "\nFinished...\n";

// The tool with --ask-save and the items, answering the questions with
// answers, one a line. Line ends without CR: the lines are the interactive
// tool's, which end in CR LF.
ToolResult Drop(const std::vector<std::string>& items, const std::vector<std::string>& answers,
                const std::vector<std::string>& options = {}) {
    ToolOptions run;
    run.arguments = options;
    run.arguments.push_back("--ask-save");
    run.arguments.insert(run.arguments.end(), items.begin(), items.end());
    for (const std::string& answer : answers) run.input += answer + "\n";
    ToolResult result = RunTool(run);
    for (std::string* text : {&result.out, &result.err}) text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
    return result;
}

std::string Lines(const std::string& name, bool loads) { return ProgressLines(name, loads, "\n"); }

std::vector<std::uint8_t> OpaquePng() { return EncodePng(2, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}}); }

TEST(AskSave, TwoFilesAndAFolderGoIntoTheChosenFolderAndTheSourcesStay) {
    TempFolder work, out;
    fs::create_directories(work.Path() / "art/deep");
    WriteFileBytes(work / "coin.png", SpritePng());
    WriteFileBytes(work / "gem.png", RandomSpritePng(1, 12, 9));
    WriteFileBytes(work / "art/a.png", SpritePng());
    WriteFileBytes(work / "art/notes.txt", SpritePng());
    WriteFileBytes(work / "art/deep/b.png", SpritePng());
    WriteFileBytes(work / "art/opaque.png", OpaquePng());
    const auto sources = FilesBelow(work.Path());

    const ToolResult result = Drop({work / "coin.png", work / "gem.png", work / "art"}, {Utf8Text(out.Path())});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::string folderLines;
    for (const std::string& name : ListingOrder(work.Path() / "art"))
        if (name == "a.png" || name == "opaque.png") folderLines += Lines(LineName("art/" + name), true);
    EXPECT_EQ(result.out, Lines("coin.png", true) + Lines("gem.png", true) + folderLines + kClosing);
    EXPECT_EQ(result.err, "Select Save folder... ");
    ExpectBledSprite(out / "coin.png");
    ExpectBledSprite(out / "art/a.png");
    // The command line's rules: a PNG the bleed leaves as it is, is copied.
    EXPECT_EQ(ReadFileBytes(out / "art/opaque.png"), OpaquePng());
    const auto written = FilesBelow(out.Path());
    EXPECT_EQ(written.size(), 4u);  // not notes.txt; not deep/ without --recursive
    EXPECT_EQ(FilesBelow(work.Path()), sources);

    // --recursive walks a dropped folder as it walks a SOURCE.
    TempFolder tree;
    const ToolResult recursive = Drop({work / "art"}, {Utf8Text(tree.Path())}, {"--recursive", "-j", "2"});
    EXPECT_EQ(recursive.exitCode, 0) << recursive.err;
    ExpectBledSprite(tree / "art/deep/b.png");
    EXPECT_EQ(FilesBelow(tree.Path()).size(), 3u);
}

TEST(AskSave, OtherNamesBecomePngNamesAndAClashNeverOverwrites) {
    TempFolder work, out;
    fs::create_directories(work.Path() / "a");
    fs::create_directories(work.Path() / "b");
    WriteFileBytes(work / "hero.tga", SpritePng());  // named for another format, bled by its content
    WriteFileBytes(work / "a/coin.png", SpritePng());
    WriteFileBytes(work / "b/coin.png", RandomSpritePng(2, 8, 8));
    WriteFileBytes(work / "a/Gem.png", SpritePng());
    WriteFileBytes(work / "b/gem.PNG", RandomSpritePng(3, 8, 8));

    const ToolResult result = Drop({work / "hero.tga", work / "a/coin.png", work / "b/coin.png", work / "a/Gem.png",
                                    work / "b/gem.PNG"},
                                   {Utf8Text(out.Path())});
    EXPECT_EQ(result.exitCode, 1);
    ExpectBledSprite(out / "hero.png");
    EXPECT_FALSE(fs::exists(out.Path() / "hero.tga"));
    EXPECT_NE(result.out.find("Loading.... hero.tga\nProcessing...\nSaving.... hero.png\n"), std::string::npos)
        << result.out;
    ExpectBledSprite(out / "coin.png");  // the first coin.png, never the second
    EXPECT_NE(result.err.find("pngbleed: " + (work / "b/coin.png") + ": not saved: " + (work / "a/coin.png") +
                              " is saved as "),
              std::string::npos)
        << result.err;
#ifdef _WIN32
    // Names that differ in letter case only are one name here.
    EXPECT_NE(result.err.find("pngbleed: " + (work / "b/gem.PNG") + ": not saved: " + (work / "a/Gem.png")),
              std::string::npos)
        << result.err;
    EXPECT_EQ(FilesBelow(out.Path()).size(), 3u);
    ExpectBledSprite(out / "Gem.png");
#else
    EXPECT_EQ(FilesBelow(out.Path()).size(), 4u);
#endif
}

TEST(AskSave, CancellingWritesNothingAndEndsAsTheInteractiveCancel) {
    TempFolder work, out;
    fs::create_directories(work.Path() / "art");
    WriteFileBytes(work / "art/a.png", SpritePng());
    WriteFileBytes(work / "coin.png", SpritePng());
    const auto before = FilesBelow(work.Path());

    const ToolResult result = Drop({work / "coin.png", work / "art"}, {""});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, "");
    // The console stands in for the message box.
    EXPECT_EQ(result.err, "Select Save folder... Tandrel Application: warning: No destination directory selected... \n"
                          "No destination directory selected... ");
    EXPECT_TRUE(fs::is_empty(out.Path()));
    EXPECT_EQ(FilesBelow(work.Path()), before);
}

// The items' own folder: each image is replaced, atomically, only when its
// pixels change; a dropped folder is bled where it is.
TEST(AskSave, ChoosingTheItemsOwnFolderBleedsThemInPlace) {
    TempFolder work;
    fs::create_directories(work.Path() / "art");
    WriteFileBytes(work / "raw.png", SpritePng());
    WriteFileBytes(work / "opaque.png", OpaquePng());
    WriteFileBytes(work / "art/a.png", SpritePng());
    const auto opaqueTime = fs::last_write_time(work.Path() / "opaque.png") - std::chrono::hours(1);
    fs::last_write_time(work.Path() / "opaque.png", opaqueTime);

    const ToolResult result =
        Drop({work / "raw.png", work / "opaque.png", work / "art"}, {Utf8Text(work.Path())}, {"--reencode"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, Lines("raw.png", true) + "Loading.... opaque.png\nProcessing...\nUnchanged: opaque.png\n" +
                              Lines(LineName("art/a.png"), true) + kClosing);
    ExpectBledSprite(work / "raw.png");
    ExpectBledSprite(work / "art/a.png");
    EXPECT_EQ(ReadFileBytes(work / "opaque.png"), OpaquePng());
    EXPECT_EQ(fs::last_write_time(work.Path() / "opaque.png"), opaqueTime);
    EXPECT_FALSE(fs::exists(work.Path() / "art/art"));
    EXPECT_EQ(FilesBelow(work.Path()).size(), 3u);
}

TEST(AskSave, WithoutItemsTheSourceFolderIsAskedForFirst) {
    TempFolder source, out;
    WriteFileBytes(source / "a.png", SpritePng());
    const ToolResult result = Drop({}, {Utf8Text(source.Path()), Utf8Text(out.Path())});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "Select Source folder... Select Save folder... ");
    EXPECT_EQ(result.out, Lines("a.png", true) + kClosing);
    ExpectBledSprite(out / "a.png");  // straight into the save folder, as the interactive tool does

    const ToolResult cancelled = Drop({}, {""});
    EXPECT_EQ(cancelled.exitCode, 255);
    EXPECT_EQ(cancelled.err.substr(cancelled.err.size() - 32), "No source directory selected... ");
}

// Missing and damaged items are problems on standard error, as the command
// line gives them, and the exit status says so; the others are still bled.
TEST(AskSave, ProblemsGoToStandardErrorAndEndWithStatusOne) {
    TempFolder work, out;
    WriteFileBytes(work / "coin.png", SpritePng());
    WriteFileBytes(work / "broken.png", {1, 2, 3});
    const ToolResult result = Drop({work / "gone.png", work / "broken.png", work / "coin.png"}, {Utf8Text(out.Path())});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, Lines("broken.png", false) + Lines("coin.png", true) + kClosing);
    EXPECT_NE(result.err.find("pngbleed: " + (work / "gone.png") + ": No such file or directory\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("pngbleed: broken.png: not a PNG, TGA, JPEG or BMP image\n"), std::string::npos)
        << result.err;
    ExpectBledSprite(out / "coin.png");
}

}  // namespace
}  // namespace pngbleed
