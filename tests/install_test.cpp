// The tool as it reaches its users: installed under a prefix and found by a
// game's CMake project, and as a Debian package.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Allows 240 seconds, room for a configure or a compile. Callers that need an environment or a
// working folder fill in ToolOptions themselves and call RunProgram.
ToolResult RunCommand(const std::string& program, const std::vector<std::string>& arguments) {
    ToolOptions options;
    options.arguments = arguments;
    options.timeoutSeconds = 240;
    return RunProgram(program, options);
}

// Every file below folder with its bytes, by path relative to folder.
std::map<std::string, std::vector<std::uint8_t>> FilesBelow(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    // Folders are walked but not recorded, so an empty one leaves no trace in the map and has to
    // be checked on its own. A missing folder makes the iterator throw, which fails the test.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
    return files;
}

// Counts matches that do not overlap, since each search resumes behind the last match. The part
// must not be empty: the search would then resume where it stood and not move on.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Textures in a folder and a sub-folder, with gaps wider than one ring, and
// a file that is not a texture.
void WriteTextures(const fs::path& art) {
    // This also creates art and the folders above it, which the writes below rely on.
    fs::create_directories(art / "ui");
    WriteFileBytes((art / "hero.png").string(), RandomSpritePng(1, 24, 16));
    // The extension in capitals checks that textures are found whatever its case; the name must
    // also survive unchanged into the output folder.
    WriteFileBytes((art / "TREE.PNG").string(), RandomSpritePng(2, 16, 24));
    WriteFileBytes((art / "ui/button.png").string(), RandomSpritePng(3, 20, 20));
    WriteFileBytes((art / "notes.txt").string(), {'x'});
}

// A game project with textures in folder, built against prefix with the
// generator; then one texture changes, and another is removed.
void ExpectOnlyChangedTexturesRebleed(const fs::path& prefix, const fs::path& folder, const std::string& generator) {
    // The stages build on each other in one build folder: full build, one texture changed, nothing
    // changed, one texture removed. Each compares with what the stage before left, so their order
    // matters. A failed ASSERT leaves just this function, and the caller goes on with its next
    // generator.
    SCOPED_TRACE(generator);
    const fs::path game = folder / "game";
    WriteTextures(game / "art");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before CMake reads it. The project enables no language, so the package has to work without a
    // compiler.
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
    // The build prints one "Bleeding " line per texture it processes, so counting them tells how
    // much work a build did. Three are expected here, as notes.txt is not a texture.
    EXPECT_EQ(Count(result.out, "Bleeding "), 3u) << result.out;

    // The same bytes the installed tool writes for the tree with three rings
    // and the smallest files, which differ from one ring's and from the
    // default encode's: both arguments reached the tool.
    for (const char* rings : {"3", "1"}) {
        for (const char* compression : {"smallest", "default"}) {
            // Each combination of arguments gets its own folder, such as 3/smallest. The test does
            // not create these, so the tool must make the missing folders itself.
            result = RunCommand((prefix / "bin/pngbleed").string(),
                                {"-q", "--recursive", "--rings", rings, "--compression", compression,
                                 (game / "art").string(), (folder / rings / compression).string()});
            ASSERT_EQ(result.exitCode, 0) << result.err;
        }
    }
    // This snapshot maps relative names to bytes, so the comparisons below cover both the set of
    // files and their content. An inequality needs just one file to differ.
    const auto bled = FilesBelow(build / "bled");
    EXPECT_EQ(bled.size(), 3u);
    EXPECT_EQ(bled, FilesBelow(folder / "3/smallest"));
    EXPECT_NE(bled, FilesBelow(folder / "1/smallest"));
    EXPECT_NE(bled, FilesBelow(folder / "3/default"));

    // Times are recorded before the change, because a file bled again from unchanged input would
    // have the same bytes and just its time would give it away.
    std::map<std::string, fs::file_time_type> times;
    for (const auto& [name, bytes] : bled) times[name] = fs::last_write_time(build / "bled" / name);
    // The new content is the sprite that ExpectBledSprite checks for, so the rebuilt output is
    // shown to come from the new bytes and not from the old ones.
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

    // A further build with nothing changed must do no work; otherwise the rebuild above would have
    // left an output that still counts as out of date.
    result = RunCommand(PNGBLEED_CMAKE_COMMAND, buildArguments);
    EXPECT_EQ(Count(result.out, "Bleeding "), 0u) << result.out;

    // A texture removed takes its bled copy, and the folder that held only
    // it, out of the outputs; files the function did not make stay.
    for (const char* name : {"hero.png", "TREE.PNG"}) times[name] = fs::last_write_time(build / "bled" / name);
    // Two kinds of foreign files are planted: one beside the outputs, and a PNG in a folder of its
    // own. Cleaning up by extension, or by emptying the output folder, would delete them and fail
    // the check below.
    WriteFileBytes((build / "bled/notes.txt").string(), {'x'});
    fs::create_directories(build / "bled/own");
    WriteFileBytes((build / "bled/own/extra.png").string(), SpritePng());
    // The source folder art/ui stays behind, now empty. No configure is run by hand, so the build
    // command alone has to notice that the texture is gone.
    fs::remove(game / "art/ui/button.png");
    result = RunCommand(PNGBLEED_CMAKE_COMMAND, buildArguments);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(Count(result.out, "Bleeding "), 0u) << result.out;
    EXPECT_FALSE(fs::exists(build / "bled/ui")) << result.out;
    std::set<std::string> left;
    for (const auto& [name, bytes] : FilesBelow(build / "bled")) left.insert(name);
    // Comparing the whole set catches both a stale output left behind and a foreign file deleted.
    EXPECT_EQ(left, (std::set<std::string>{"TREE.PNG", "hero.png", "notes.txt", "own/extra.png"}));
    for (const char* name : {"hero.png", "TREE.PNG"})
        EXPECT_EQ(fs::last_write_time(build / "bled" / name), times[name]) << name;
}

std::string ReadText(const fs::path& path) {
    const auto bytes = ReadFileBytes(path.string());
    return {bytes.begin(), bytes.end()};
}

// The desktop entry opens PNG images and folders in a terminal, as a drop
// (--ask-save), and passes desktop-file-validate where it is installed.
void ExpectDesktopEntry(const fs::path& file) {
    // An ASSERT in a helper returns from the helper alone, so the calling test carries on with its
    // other checks after this failure.
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    const std::string entry = ReadText(file);
    // The line breaks on both sides make each match a whole line, so an Exec line with an extra
    // argument would not pass.
    for (const char* line : {"\nExec=pngbleed --ask-save %F\n", "\nTerminal=true\n", "\nType=Application\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    const auto types = entry.find("\nMimeType=");
    ASSERT_NE(types, std::string::npos);
    // The text found starts with the line break before MimeType, so the search for the end of the
    // line begins one character later. If no line break follows, the count is huge and substr
    // stops at the end of the text.
    const std::string mimeTypes = entry.substr(types, entry.find('\n', types + 1) - types);
    EXPECT_NE(mimeTypes.find("image/png;"), std::string::npos) << mimeTypes;
    EXPECT_NE(mimeTypes.find("inode/directory;"), std::string::npos) << mimeTypes;
    if (fs::exists("/usr/bin/desktop-file-validate")) {
        const ToolResult valid = RunCommand("/usr/bin/desktop-file-validate", {file.string()});
        EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
        // Validation must also be silent, since a warning can be printed with exit code 0.
        EXPECT_EQ(valid.out + valid.err, "");
    }
}

// One installation serves each generator, while every generator gets a numbered work folder.
// Sharing that too would mix the build trees and start the second run with a texture already
// removed.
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
    // The macro is tested in a plain if, so it must always be defined as a value, with 0 for no
    // Ninja.
    if (PNGBLEED_HAVE_NINJA) generators.push_back("Ninja");
    for (std::size_t i = 0; i < generators.size(); ++i) {
        fs::create_directory(work.Path() / std::to_string(i));
        ExpectOnlyChangedTexturesRebleed(prefix, work.Path() / std::to_string(i), generators[i]);
    }
}

// The names the shared library exports, and nothing else.
const std::set<std::string> kApiFunctions = {"T pngbleed_options_init", "T pngbleed_options_init_size",
                                             "T pngbleed_bleed_rgba8",
                                             "T pngbleed_bleed_rgba16", "T pngbleed_bleed_file",
                                             "T pngbleed_error_text",   "T pngbleed_version"};

// Every symbol the library defines for others, as "KIND NAME".
std::set<std::string> DefinedDynamicSymbols(const fs::path& library) {
    // Undefined symbols have no address in nm's output. Leaving them out keeps three fields on a
    // line, which the reading loop below depends on.
    const ToolResult result = RunCommand(PNGBLEED_NM, {"-D", "--defined-only", library.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::set<std::string> names;
    std::istringstream lines(result.out);
    for (std::string address, kind, name; lines >> address >> kind >> name;) names.insert(kind + " " + name);
    return names;
}

// What the C example prints for a file: the buffer's middle pixel, then the file.
std::string ExampleOutput(const fs::path& output) { return "1: 127 0 127 0\n" + output.string() + ": bled\n"; }

TEST(Install, TheCExampleBuildsAgainstTheInstalledLibrary) {
    TempFolder work;
    const fs::path prefix = work.Path() / "prefix";
    ToolResult result = RunCommand(PNGBLEED_CMAKE_COMMAND, {"--install", PNGBLEED_BUILD_DIR, "--prefix", prefix.string()});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const char* file : {"include/pngbleed.h", "lib/libpngbleed.so.1", "lib/libpngbleed.a",
                             "lib/pkgconfig/pngbleed.pc", "lib/cmake/pngbleed/pngbleedStaticTargets.cmake"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    // The unversioned name is the one -lpngbleed looks for when linking; programs then ask for the
    // versioned SONAME at run time.
    EXPECT_TRUE(fs::is_symlink(prefix / "lib/libpngbleed.so"));
    EXPECT_EQ(DefinedDynamicSymbols(prefix / "lib/libpngbleed.so.1"), kApiFunctions);
    result = RunCommand(PNGBLEED_OBJDUMP, {"-p", (prefix / "lib/libpngbleed.so").string()});
    EXPECT_TRUE(std::regex_search(result.out, std::regex(R"(SONAME\s+libpngbleed\.so\.1\n)"))) << result.out;
    // The skip comes this late so that the installed files, exported names and SONAME are still
    // checked in a sanitized build.
    if (PNGBLEED_SANITIZED) GTEST_SKIP() << "a program without the sanitizers cannot link the sanitized library";

    WriteFileBytes(work / "sprite.png", SpritePng());
    const fs::path example = fs::path(PNGBLEED_SOURCE_DIR) / "examples/c";
    const fs::path build = work.Path() / "build";
    result = RunCommand(PNGBLEED_CMAKE_COMMAND, {"-S", example.string(), "-B", build.string(),
                                                 "-DCMAKE_PREFIX_PATH=" + prefix.string()});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    result = RunCommand(PNGBLEED_CMAKE_COMMAND, {"--build", build.string(), "-j", "2"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const char* program : {"bleed_buffer", "bleed_buffer_static"}) {
        SCOPED_TRACE(program);
        const fs::path output = work.Path() / (std::string(program) + ".png");
        // The example prints the output path as it was given, so each program gets its own file
        // name and the expected text is made from the same path.
        result = RunCommand((build / program).string(), {work / "sprite.png", output.string()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, ExampleOutput(output));
        ExpectBledSprite(output.string());
    }
    // The static program carries the library; the other loads it.
    const auto needs = [](const fs::path& program) {
        return std::regex_search(RunCommand(PNGBLEED_OBJDUMP, {"-p", program.string()}).out,
                                 std::regex(R"(NEEDED\s+libpngbleed\.so\.1\n)"));
    };
    EXPECT_TRUE(needs(build / "bleed_buffer"));
    EXPECT_FALSE(needs(build / "bleed_buffer_static"));

    // The same example through pkg-config, warnings as errors in strict C99.
    ToolOptions pkgConfig;
    // RunCommand cannot set an environment, so pkg-config is run with its own options, which are
    // reused below for the static flags.
    pkgConfig.environment["PKG_CONFIG_PATH"] = (prefix / "lib/pkgconfig").string();
    pkgConfig.arguments = {"--cflags", "--libs", "pngbleed"};
    result = RunProgram(PNGBLEED_PKG_CONFIG, pkgConfig);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The prefix is not on the loader's default path, so the rpath is what lets pc_example find
    // libpngbleed.so.1 when it runs.
    std::vector<std::string> compile = {"-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror",
                                        (example / "bleed_buffer.c").string(), "-o", work / "pc_example",
                                        "-Wl,-rpath," + (prefix / "lib").string()};
    std::istringstream flags(result.out);
    // The flags go behind the source file because a linker may drop a library named before the
    // code that uses it. They are split at white space, so none of them may contain a space.
    for (std::string flag; flags >> flag;) compile.push_back(flag);
    result = RunCommand(PNGBLEED_C_COMPILER, compile);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const fs::path output = work.Path() / "pc.png";
    result = RunCommand(work / "pc_example", {work / "sprite.png", output.string()});
    EXPECT_EQ(result.out, ExampleOutput(output)) << result.err;
    // Linked statically, the library brings libpng, libjpeg, zlib and the C++ runtime.
    pkgConfig.arguments = {"--static", "--libs", "pngbleed"};
    // Here just the printed flags are checked; the static program itself was built and run through
    // CMake above.
    result = RunProgram(PNGBLEED_PKG_CONFIG, pkgConfig);
    for (const char* library : {"-lpngbleed", "-lpng16", "-ljpeg", "-lz", "-lstdc++"})
        EXPECT_NE(result.out.find(library), std::string::npos) << library << " in " << result.out;
}

// The README's steps for a prefix outside the default paths, line by line
// as it gives them, with HOME in a temporary folder: make install is the
// cmake --install it runs, the rest runs in sh from a copy of the examples.
TEST(Install, TheReadmesStepsBuildAndRunTheCExampleFromAnotherPrefix) {
    if (PNGBLEED_SANITIZED) GTEST_SKIP() << "a program without the sanitizers cannot link the sanitized library";
    const std::string readme = ReadText(fs::path(PNGBLEED_SOURCE_DIR) / "README.md");
    // The match is byte for byte, including the opening fence, so changing this line in the README
    // means changing it here too.
    const std::string install = "```sh\nmake install PREFIX=$HOME/.local\n";
    const std::size_t start = readme.find(install);
    ASSERT_NE(start, std::string::npos) << "the README's steps for another prefix";
    // Searching from behind the install line skips the opening fence, so the next fence found is
    // the one that closes the block.
    const std::size_t end = readme.find("```", start + install.size());
    ASSERT_NE(end, std::string::npos);
    // Cuts out what lies between the install line and the closing fence. The install text is 39
    // characters long, so with start at 100 and end at 300 the steps begin at 139 and run for 161.
    const std::string steps = readme.substr(start + install.size(), end - start - install.size());

    TempFolder work;
    const fs::path home = work.Path() / "home";
    // The prefix has to be .local below the folder later passed as HOME, because the README's
    // steps look for the library under $HOME/.local.
    ToolResult result = RunCommand(PNGBLEED_CMAKE_COMMAND,
                                   {"--install", PNGBLEED_BUILD_DIR, "--prefix", (home / ".local").string()});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const fs::path tree = work.Path() / "tree";
    fs::create_directories(tree);
    // The steps write into the folder they run in, so they get a copy and the source tree stays
    // unchanged. The folder tree must exist first, as the copy does not create missing parents.
    fs::copy(fs::path(PNGBLEED_SOURCE_DIR) / "examples", tree / "examples", fs::copy_options::recursive);

    ToolOptions options;
    // With -e the shell stops at the first failing command and returns its status; without it, a
    // failure in the middle could be hidden by a later command that succeeds.
    options.arguments = {"-e", "-c", steps};
    options.workingFolder = tree.string();
    // These variables are set here and not left to whoever runs the tests, so the outcome depends
    // on the README's own lines and not on a developer's settings.
    options.environment["HOME"] = home.string();
    options.environment["PKG_CONFIG_PATH"] = "";
    options.environment["LD_LIBRARY_PATH"] = "";
    options.environment["CC"] = "";
    options.timeoutSeconds = 240;
    result = RunProgram("/bin/sh", options);
    ASSERT_EQ(result.exitCode, 0) << steps << result.out << result.err;
    // The first two lines have the form of ExampleOutput, but with a relative name, so the file is
    // expected in the working folder, where the next check looks for it.
    EXPECT_EQ(result.out, "1: 127 0 127 0\ncoin-bled.png: bled\n1 [255, 0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0]\n")
        << result.err;
    EXPECT_TRUE(fs::is_regular_file(tree / "coin-bled.png"));
}

TEST(Install, TheDebianPackageHoldsTheSameFilesAndItsProgramRuns) {
    TempFolder work;
    // The package is written to the temporary folder, not into the build folder, so a package from
    // an earlier run cannot be picked up below.
    ToolResult result = RunCommand(PNGBLEED_CPACK_COMMAND, {"--config", std::string(PNGBLEED_BUILD_DIR) + "/CPackConfig.cmake",
                                                     "-G", "DEB", "-B", work.Path().string()});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    fs::path package;
    // The file is found by its extension, so the test does not depend on how the package is named.
    // The iterator does not descend into sub-folders, and if no package was made the path stays
    // empty and the ASSERT stops the test.
    for (const auto& entry : fs::directory_iterator(work.Path()))
        if (entry.path().extension() == ".deb") package = entry.path();
    ASSERT_FALSE(package.empty()) << result.out;

    const fs::path root = work.Path() / "root";
    // -x just unpacks the files: nothing is installed on the system, no package script runs and no
    // root rights are needed.
    result = RunCommand("/usr/bin/dpkg-deb", {"-x", package.string(), root.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* file : {"usr/bin/pngbleed", "usr/share/man/man1/pngbleed.1",
                             "usr/lib/cmake/pngbleed/pngbleedConfig.cmake", "usr/include/pngbleed.h",
                             "usr/lib/libpngbleed.so.1", "usr/lib/libpngbleed.a", "usr/lib/pkgconfig/pngbleed.pc"})
        EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
    ExpectDesktopEntry(root / "usr/share/applications/pngbleed.desktop");
    EXPECT_EQ(DefinedDynamicSymbols(root / "usr/lib/libpngbleed.so.1"), kApiFunctions);
    // The program is static; the library needs the shared libraries it links.
    result = RunCommand("/usr/bin/dpkg-deb", {"-f", package.string(), "Depends"});
    // Names are searched for as parts of the field, so version conditions may follow them.
    // libjpeg62-turbo is Debian's name for its JPEG library, which ties this check to a package
    // built on Debian.
    for (const char* dependency : {"libpng16-16", "libjpeg62-turbo", "zlib1g", "libstdc++6", "libc6"})
        EXPECT_NE(result.out.find(dependency), std::string::npos) << dependency << " in " << result.out;

    const std::string program = (root / "usr/bin/pngbleed").string();
    // The program runs straight from the unpacked tree, so it has to work away from /usr, the
    // place it was packaged for.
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
