// The tool as it reaches its users: installed under a prefix and found by a
// game's CMake project, and as a Debian package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

ToolResult RunCommand(const std::string& program, const std::vector<std::string>& arguments) {
    ToolOptions options;
    options.arguments = arguments;
    options.timeoutSeconds = 240;
    return RunProgram(program, options);
}

// Every file below folder with its bytes, by path relative to folder.
std::map<std::string, std::vector<std::uint8_t>> FilesBelow(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
    return files;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Textures in a folder and a sub-folder, with gaps wider than one ring, and
// a file that is not a texture.
void WriteTextures(const fs::path& art) {
    fs::create_directories(art / "ui");
    WriteFileBytes((art / "hero.png").string(), RandomSpritePng(1, 24, 16));
    WriteFileBytes((art / "TREE.PNG").string(), RandomSpritePng(2, 16, 24));
    WriteFileBytes((art / "ui/button.png").string(), RandomSpritePng(3, 20, 20));
    WriteFileBytes((art / "notes.txt").string(), {'x'});
}

// A game project with textures in folder, built against prefix with the
// generator; then one texture changes.
void ExpectOnlyChangedTexturesRebleed(const fs::path& prefix, const fs::path& folder, const std::string& generator) {
    SCOPED_TRACE(generator);
    const fs::path game = folder / "game";
    WriteTextures(game / "art");
    std::ofstream(game / "CMakeLists.txt") << "cmake_minimum_required(VERSION 3.20)\n"
                                              "project(game NONE)\n"
                                              "find_package(pngbleed 1 REQUIRED)\n"
                                              "pngbleed_bleed_textures(TARGET textures SOURCE_DIR art "
                                              "OUTPUT_DIR bled RINGS 3 COMPRESSION smallest)\n";
    const fs::path build = game / "build";
    ToolResult result = RunCommand(PNGBLEED_CMAKE_COMMAND, {"-S", game.string(), "-B", build.string(), "-G",
                                                            generator, "-DCMAKE_PREFIX_PATH=" + prefix.string()});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::vector<std::string> buildArguments = {"--build", build.string(), "-j", "2"};
    result = RunCommand(PNGBLEED_CMAKE_COMMAND, buildArguments);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(Count(result.out, "Bleeding "), 3u) << result.out;

    // The same bytes the installed tool writes for the tree with three rings
    // and the smallest files, which differ from one ring's and from the
    // default encode's: both arguments reached the tool.
    for (const char* rings : {"3", "1"}) {
        for (const char* compression : {"smallest", "default"}) {
            result = RunCommand((prefix / "bin/pngbleed").string(),
                                {"-q", "--recursive", "--rings", rings, "--compression", compression,
                                 (game / "art").string(), (folder / rings / compression).string()});
            ASSERT_EQ(result.exitCode, 0) << result.err;
        }
    }
    const auto bled = FilesBelow(build / "bled");
    EXPECT_EQ(bled.size(), 3u);
    EXPECT_EQ(bled, FilesBelow(folder / "3/smallest"));
    EXPECT_NE(bled, FilesBelow(folder / "1/smallest"));
    EXPECT_NE(bled, FilesBelow(folder / "3/default"));

    std::map<std::string, fs::file_time_type> times;
    for (const auto& [name, bytes] : bled) times[name] = fs::last_write_time(build / "bled" / name);
    WriteFileBytes((game / "art/TREE.PNG").string(), SpritePng());
    result = RunCommand(PNGBLEED_CMAKE_COMMAND, buildArguments);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(Count(result.out, "Bleeding "), 1u) << result.out;
    EXPECT_NE(result.out.find("Bleeding TREE.PNG"), std::string::npos) << result.out;
    ExpectBledSprite((build / "bled/TREE.PNG").string());
    for (const auto& [name, time] : times) {
        if (name == "TREE.PNG") continue;
        EXPECT_EQ(fs::last_write_time(build / "bled" / name), time) << name;
    }

    result = RunCommand(PNGBLEED_CMAKE_COMMAND, buildArguments);
    EXPECT_EQ(Count(result.out, "Bleeding "), 0u) << result.out;
}

std::string ReadText(const fs::path& path) {
    const auto bytes = ReadFileBytes(path.string());
    return {bytes.begin(), bytes.end()};
}

// The desktop entry opens PNG images and folders in a terminal, as a drop
// (--ask-save), and passes desktop-file-validate where it is installed.
void ExpectDesktopEntry(const fs::path& file) {
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    const std::string entry = ReadText(file);
    for (const char* line : {"\nExec=pngbleed --ask-save %F\n", "\nTerminal=true\n", "\nType=Application\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    const auto types = entry.find("\nMimeType=");
    ASSERT_NE(types, std::string::npos);
    const std::string mimeTypes = entry.substr(types, entry.find('\n', types + 1) - types);
    EXPECT_NE(mimeTypes.find("image/png;"), std::string::npos) << mimeTypes;
    EXPECT_NE(mimeTypes.find("inode/directory;"), std::string::npos) << mimeTypes;
    if (fs::exists("/usr/bin/desktop-file-validate")) {
        const ToolResult valid = RunCommand("/usr/bin/desktop-file-validate", {file.string()});
        EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
        EXPECT_EQ(valid.out + valid.err, "");
    }
}

TEST(Install, AGameProjectBleedsOnlyTheTexturesThatChanged) {
    TempFolder work;
    const fs::path prefix = work.Path() / "prefix";
    const ToolResult result =
        RunCommand(PNGBLEED_CMAKE_COMMAND, {"--install", PNGBLEED_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const char* file : {"bin/pngbleed", "share/man/man1/pngbleed.1", "lib/cmake/pngbleed/pngbleedConfig.cmake",
                             "lib/cmake/pngbleed/pngbleedConfigVersion.cmake"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    ExpectDesktopEntry(prefix / "share/applications/pngbleed.desktop");

    std::vector<std::string> generators = {"Unix Makefiles"};
    if (PNGBLEED_HAVE_NINJA) generators.push_back("Ninja");
    for (std::size_t i = 0; i < generators.size(); ++i) {
        fs::create_directory(work.Path() / std::to_string(i));
        ExpectOnlyChangedTexturesRebleed(prefix, work.Path() / std::to_string(i), generators[i]);
    }
}

TEST(Install, TheDebianPackageHoldsTheSameFilesAndItsProgramRuns) {
    TempFolder work;
    ToolResult result = RunCommand(PNGBLEED_CPACK_COMMAND, {"--config", std::string(PNGBLEED_BUILD_DIR) + "/CPackConfig.cmake",
                                                     "-G", "DEB", "-B", work.Path().string()});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    fs::path package;
    for (const auto& entry : fs::directory_iterator(work.Path()))
        if (entry.path().extension() == ".deb") package = entry.path();
    ASSERT_FALSE(package.empty()) << result.out;

    const fs::path root = work.Path() / "root";
    result = RunCommand("/usr/bin/dpkg-deb", {"-x", package.string(), root.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* file : {"usr/bin/pngbleed", "usr/share/man/man1/pngbleed.1",
                             "usr/lib/cmake/pngbleed/pngbleedConfig.cmake"})
        EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
    ExpectDesktopEntry(root / "usr/share/applications/pngbleed.desktop");

    const std::string program = (root / "usr/bin/pngbleed").string();
    result = RunCommand(program, {"--version"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find(PNGBLEED_VERSION_TEXT), std::string::npos) << result.out;
    WriteFileBytes(work / "sprite.png", SpritePng());
    result = RunCommand(program, {work / "sprite.png", work / "bled.png"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectBledSprite(work / "bled.png");
}

}  // namespace
}  // namespace pngbleed
