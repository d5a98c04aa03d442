#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/ring_bleed.h"

namespace pngbleed {
namespace {

using Action = ParsedCommandLine::Action;

TEST(ParseCommandLine, AcceptsFoldersAndOptions) {
    struct Case {
        std::vector<std::string> arguments;
        int jobs, rings;
        bool check, recursive;
        std::string source, save;
    };
    const Case cases[] = {
        {{"in", "out"}, 1, 1, false, false, "in", "out"},
        {{"-j", "4", "in", "out"}, 4, 1, false, false, "in", "out"},
        {{"-j0", "in", "out"}, 0, 1, false, false, "in", "out"},
        {{"--jobs=3", "--rings", "all", "in", "out"}, 3, kAllRings, false, false, "in", "out"},
        {{"in", "--rings=5", "--recursive", "out"}, 1, 5, false, true, "in", "out"},
        {{"--check", "in"}, 1, 1, true, false, "in", ""},
        {{"--", "-odd", "out"}, 1, 1, false, false, "-odd", "out"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        EXPECT_EQ(parsed.options.jobs, c.jobs);
        EXPECT_EQ(parsed.options.rings, c.rings);
        EXPECT_EQ(parsed.options.check, c.check);
        EXPECT_EQ(parsed.options.recursive, c.recursive);
        EXPECT_EQ(parsed.options.source, c.source);
        EXPECT_EQ(parsed.options.save, c.save);
    }
}

TEST(ParseCommandLine, RefusesWhatItCannotRun) {
    const std::vector<std::vector<std::string>> cases = {
        {"in"},           {"in", "out", "more"}, {"--check", "in", "out"}, {"-x", "in", "out"},
        {"-j", "in", "out"}, {"-j", "-1", "in", "out"}, {"--rings", "0", "in", "out"}, {"--rings", "some", "a", "b"},
        {"--jobs"},       {"--check=yes", "in"},
    };
    for (const auto& arguments : cases)
        EXPECT_EQ(ParseCommandLine(arguments).action, Action::UsageError) << arguments[0];
    EXPECT_EQ(ParseCommandLine({"in", "--help"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({"-h"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({"--version"}).action, Action::Version);
}

}  // namespace
}  // namespace pngbleed
