// The C library's examples as the README gives them: the Python snippet run
// with the system's python3 on the library of this build, and the README
// quoting the example files as they are (the C example is built against the
// installed package by install_test).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const fs::path kSource = PNGBLEED_SOURCE_DIR;

std::string Text(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
}

TEST(LibraryExamples, ThePythonSnippetBleedsABytearray) {
    if (PNGBLEED_SANITIZED) GTEST_SKIP() << "a sanitized library cannot be loaded into python3";
    ToolOptions options;
    options.arguments = {(kSource / "examples/python/bleed_bytearray.py").string()};
    options.environment["LD_LIBRARY_PATH"] = fs::path(PNGBLEED_LIBRARY_FILE).parent_path().string();
    const ToolResult result = RunProgram(PNGBLEED_PYTHON3, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "1 [255, 0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0]\n");
}

TEST(LibraryExamples, TheReadmeQuotesTheExampleFiles) {
    const std::string readme = Text(kSource / "README.md");
    for (const char* example : {"examples/c/bleed_buffer.c", "examples/c/CMakeLists.txt",
                                "examples/python/bleed_bytearray.py"})
        EXPECT_NE(readme.find(Text(kSource / example)), std::string::npos) << example;
}

}  // namespace
}  // namespace pngbleed
