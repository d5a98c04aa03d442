// The manual page: it formats without a warning and documents every option
// the tool's help names, as the README does.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

using namespace testing;

const std::string kManPage = std::string(PNGBLEED_SOURCE_DIR) + "/doc/pngbleed.1";

std::string ReadText(const std::string& path) {
    const auto bytes = ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

TEST(ManPage, FormatsWithoutWarnings) {
    ToolOptions options;
    options.arguments = {"-ww", "-man", "-Tutf8", "-z", kManPage};
    const ToolResult result = RunProgram(PNGBLEED_GROFF, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
}

TEST(ManPage, NamesEveryOptionOfTheHelpAsTheReadmeDoes) {
    ToolOptions options;
    options.arguments = {"--help"};
    const ToolResult help = RunTool(options);
    ASSERT_EQ(help.exitCode, 0);
    std::set<std::string> names;
    const std::regex option(R"((^|[\s,])(--?[a-z][a-z-]*))");
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it)
        names.insert((*it)[2]);
    ASSERT_GE(names.size(), 6u) << help.out;

    const std::string manPage = ReadText(kManPage);
    const std::string readme = ReadText(std::string(PNGBLEED_SOURCE_DIR) + "/README.md");
    for (const std::string& name : names) {
        // Every "-" of an option is written "\-" in the page's markup.
        const std::string escaped = std::regex_replace(name, std::regex("-"), "\\-");
        EXPECT_NE(manPage.find(escaped), std::string::npos) << name;
        EXPECT_NE(readme.find("`" + name), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace pngbleed
