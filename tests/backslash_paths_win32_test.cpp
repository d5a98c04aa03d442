// Paths written with "\" in every form of the command line, on the built
// tool under Windows: a file into a folder or a file, a folder into a
// folder, in place and checking. The "Saving.... " line names the file written.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

std::string Backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

class BackslashPaths : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(work.Path() / "art");
        WriteFileBytes(work / "art/coin.png", SpritePng());
        WriteFileBytes(work / "art/gem.png", SpritePng());
    }
    // A path below the work folder, "\" throughout.
    std::string At(const std::string& name) const { return Backslashed(work / name); }

    TempFolder work;
};

TEST_F(BackslashPaths, AFileGoesIntoAFolderOrAFileWithItsParentsMade) {
    fs::create_directories(work.Path() / "out");
    ToolResult result = RunToolWith({At("art/coin.png"), At("out")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Loading.... " + At("art/coin.png") + "\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Saving.... " + At("out/coin.png") + "\n"), std::string::npos) << result.out;
    ExpectBledSprite(work / "out/coin.png");

    // A drive root's separator is not doubled in the line.
    result = RunToolWith({At("art/coin.png"), At("new/deep/bled.png")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Saving.... " + At("new/deep/bled.png") + "\n"), std::string::npos) << result.out;
    ExpectBledSprite(work / "new/deep/bled.png");

    // Relative, from the current folder, and drive-relative.
    result = RunToolWith({"art\\coin.png", "rel\\x.png"}, Utf8Text(work.Path()));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectBledSprite(work / "rel/x.png");
    const std::string drive = At("").substr(0, 2);  // "C:"
    ASSERT_EQ(drive[1], ':');
    result = RunToolWith({drive + "art\\gem.png", drive + "out\\gem2.png"}, Utf8Text(work.Path()));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectBledSprite(work / "out/gem2.png");

    // An OUTPUT ending in "\" is a folder, made when missing; one without an
    // extension is a file.
    result = RunToolWith({At("art/coin.png"), At("made") + "\\"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Saving.... " + At("made/coin.png") + "\n"), std::string::npos) << result.out;
    ExpectBledSprite(work / "made/coin.png");
    result = RunToolWith({At("art/coin.png"), At("missing")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectBledSprite(work / "missing");
}

TEST_F(BackslashPaths, FoldersInPlaceAndChecking) {
    ToolResult result = RunToolWith({At("art"), At("save/sub")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectBledSprite(work / "save/sub/coin.png");
    ExpectBledSprite(work / "save/sub/gem.png");

    result = RunToolWith({"--check", At("art\\"), At("save/sub/coin.png")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("Not bled: " + At("art/") + "coin.png\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Not bled: " + At("save/sub/coin.png")), std::string::npos) << result.out;

    // Entries below a sub-folder are named with "\" too.
    fs::create_directories(work.Path() / "art/ui");
    WriteFileBytes(work / "art/ui/button.png", SpritePng());
    result = RunToolWith({"--check", "--recursive", "art"}, Utf8Text(work.Path()));
    EXPECT_NE(result.out.find("Not bled: ui\\button.png\n"), std::string::npos) << result.out;
    fs::remove_all(work.Path() / "art/ui");

    result = RunToolWith({"--in-place", At("art\\coin.png"), At("art")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectBledSprite(work / "art/coin.png");
    ExpectBledSprite(work / "art/gem.png");
    result = RunToolWith({"--check", At("art")});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

}  // namespace
}  // namespace pngbleed
