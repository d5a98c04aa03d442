// Problem lines of the command line that name what failed: a folder the user
// may not read, and an output that cannot be written, each with the
// system's reason. Permissions decide, so the tool runs as a user whom they
// bind: as itself, or as "nobody" when the tests run as root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr const char* kSetpriv = "/usr/bin/setpriv";

class CommandLineProblems : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() == 0 && !fs::exists(kSetpriv)) GTEST_SKIP() << "root, and no setpriv to run as another user";
        fs::create_directories(work.Path() / "perm/locked");
        WriteFileBytes(work / "perm/hero.png", SpritePng());
        WriteFileBytes(work / "perm/locked/gem.png", SpritePng());
    }

    // The tool in the work folder, with folder's rights cut to rights, as a
    // user whom they bind: the tests' own, or "nobody" for root (the tree
    // is opened to everyone first).
    ToolResult RunWithRights(const fs::path& folder, fs::perms rights, const std::vector<std::string>& arguments) {
        const bool root = ::geteuid() == 0;
        if (root) {
            for (const auto& entry : fs::recursive_directory_iterator(work.Path()))
                fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
            fs::permissions(work.Path(), fs::perms::all, fs::perm_options::add);
        }
        fs::permissions(folder, rights);
        ToolOptions options;
        options.workingFolder = work.Path().string();
        options.arguments = arguments;
        if (root) {
            options.arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", PNGBLEED_BINARY};
            options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        }
        const ToolResult result = root ? RunProgram(kSetpriv, options) : RunTool(options);
        fs::permissions(folder, fs::perms::all);
        return result;
    }

    TempFolder work;
};

std::string LastLine(const std::string& text) {
    const std::size_t end = text.empty() ? 0 : text.size() - 1;
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1);
}

TEST_F(CommandLineProblems, AFolderThatCannotBeReadIsNamedWithItsCauseAndCounted) {
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;   // the line on standard error
        std::string summary;   // its start
        std::string outputs;   // a file the run still writes, or none
    };
    const std::string denied = "cannot read the folder: Permission denied\n";
    const Case cases[] = {
        {{"perm/locked", "out"}, "pngbleed: perm/locked: " + denied,
         "pngbleed: 0 saved, 0 failed, 1 folder not read in ", ""},
        {{"--check", "perm/locked"}, "pngbleed: perm/locked: " + denied,
         "pngbleed: 0 checked, 0 not bled, 1 folder not read (rings 1)", ""},
        {{"--check", "perm/locked", "perm/hero.png"}, "pngbleed: perm/locked: " + denied,
         "pngbleed: 1 checked, 1 not bled, 1 folder not read (rings 1)", ""},
        {{"--recursive", "perm", "out"}, "pngbleed: locked: " + denied,
         "pngbleed: 1 saved, 0 failed, 1 folder not read in ", "out/hero.png"},
        {{"--recursive", "--in-place", "perm"}, "pngbleed: locked: " + denied,
         "pngbleed: 1 saved, 0 unchanged, 0 failed, 1 folder not read in ", "perm/hero.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ToolResult result = RunWithRights(work.Path() / "perm/locked", fs::perms::none, c.arguments);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(c.problem), std::string::npos) << result.err;
        EXPECT_EQ(LastLine(result.err).rfind(c.summary, 0), 0u) << result.err;
        if (!c.outputs.empty()) ExpectBledSprite(work / c.outputs);
        fs::remove_all(work.Path() / "out");
    }
}

TEST_F(CommandLineProblems, EverySaveThatFailsNamesThePathItCouldNotWrite) {
    fs::create_directories(work.Path() / "shut");
    struct Case {
        fs::path shut;  // may be read, not written
        std::vector<std::string> arguments;
        std::string problem;
    };
    const std::string denied = ": Permission denied\n";
    const Case cases[] = {
        // A file into another file, and a folder's entry: source and output.
        {"shut", {"perm/hero.png", "shut/bled.png"}, "pngbleed: perm/hero.png: cannot save shut/bled.png" + denied},
        {"shut", {"perm/hero.png", "shut/"}, "pngbleed: perm/hero.png: cannot save shut/hero.png" + denied},
        {"shut", {"perm", "shut"}, "pngbleed: hero.png: cannot save shut/hero.png" + denied},
        // In place the file is its own output, named once when it is the path given.
        {"perm", {"--in-place", "perm/hero.png"}, "pngbleed: cannot save perm/hero.png" + denied},
        {"perm", {"--in-place", "perm"}, "pngbleed: hero.png: cannot save perm/hero.png" + denied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ToolResult result =
            RunWithRights(work.Path() / c.shut, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                                    fs::perms::others_exec, c.arguments);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find(c.problem), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace pngbleed
