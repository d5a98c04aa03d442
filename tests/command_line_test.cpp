/*
 * Pins down how ParseCommandLine turns an argument list into an action, options and an error text,
 * and how UsageText lays out the option table. Tables of rows feed the parser, and the result is
 * compared field by field or by its exact message. The action is checked before the options of a
 * run are compared, so a refused row reports its error text first. No program is started and no
 * state passes between the tests.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/command_line_options.h"

#include "bleed/ring_bleed.h"

namespace pngbleed {
namespace {

using Action = ParsedCommandLine::Action;

// A value may be attached or follow as the next argument: "-j 4", "-j0" and "--jobs=3" all set
// jobs. The columns after the arguments are filled by position, so a new field must go into each
// row at the same place.
TEST(ParseCommandLine, AcceptsPathsAndOptions) {
    struct Case {
        std::vector<std::string> arguments;
        int jobs, rings;
        bool check, inPlace, recursive, quiet;
        std::uint64_t maxPixels;
        std::vector<std::string> paths;
    };
    // The first row shows the defaults: one job, one ring, the switches off and a pixel limit of
    // 0. 68719476736 is 2 to the power of 36, so a limit cut to 32 bits would fail its row. After
    // "--" the word "-odd" is a path in spite of its dash.
    const Case cases[] = {
        {{"in", "out"}, 1, 1, false, false, false, false, 0, {"in", "out"}},
        {{"-j", "4", "in", "out"}, 4, 1, false, false, false, false, 0, {"in", "out"}},
        {{"-j0", "-q", "in", "out"}, 0, 1, false, false, false, true, 0, {"in", "out"}},
        {{"--jobs=3", "--rings", "all", "in", "out"}, 3, kAllRings, false, false, false, false, 0, {"in", "out"}},
        {{"in", "--rings=5", "--recursive", "out"}, 1, 5, false, false, true, false, 0, {"in", "out"}},
        {{"--check", "in"}, 1, 1, true, false, false, false, 0, {"in"}},
        {{"--check", "a.png", "dir", "b.png"}, 1, 1, true, false, false, false, 0, {"a.png", "dir", "b.png"}},
        {{"--in-place", "--quiet", "a.png"}, 1, 1, false, true, false, true, 0, {"a.png"}},
        {{"--max-pixels", "4096", "a.png", "b.png"}, 1, 1, false, false, false, false, 4096, {"a.png", "b.png"}},
        {{"--max-pixels=68719476736", "a", "b"}, 1, 1, false, false, false, false, 68719476736u, {"a", "b"}},
        {{"--", "-odd", "out"}, 1, 1, false, false, false, false, 0, {"-odd", "out"}},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        EXPECT_EQ(parsed.options.jobs, c.jobs);
        EXPECT_EQ(parsed.options.rings, c.rings);
        EXPECT_EQ(parsed.options.check, c.check);
        EXPECT_EQ(parsed.options.inPlace, c.inPlace);
        EXPECT_EQ(parsed.options.recursive, c.recursive);
        EXPECT_EQ(parsed.options.quiet, c.quiet);
        EXPECT_EQ(parsed.options.maxPixels, c.maxPixels);
        EXPECT_EQ(parsed.options.paths, c.paths);
        EXPECT_EQ(parsed.options.alphaThreshold, 0);
    }
    // 0 and 255 are the ends of the accepted range; 256 and -1 are among the refused arguments
    // further down.
    const std::pair<std::vector<std::string>, int> thresholds[] = {
        {{"--alpha-threshold", "0", "a", "b"}, 0},
        {{"--alpha-threshold=255", "--check", "a"}, 255},
        {{"a", "--alpha-threshold", "17", "b"}, 17},
    };
    for (const auto& [arguments, threshold] : thresholds) {
        const ParsedCommandLine parsed = ParseCommandLine(arguments);
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        EXPECT_EQ(parsed.options.alphaThreshold, threshold);
    }
}

TEST(ParseCommandLine, TakesACompressionMode) {
    // Given twice, the option keeps its later value: in the last row smallest replaces fast.
    const std::pair<std::vector<std::string>, PngCompression> cases[] = {
        {{"a", "b"}, PngCompression::Default},
        {{"--compression", "fast", "a", "b"}, PngCompression::Fast},
        {{"--compression=smallest", "a", "b"}, PngCompression::Smallest},
        {{"a", "--compression", "default", "b"}, PngCompression::Default},
        {{"--compression", "fast", "--compression", "smallest", "a", "b"}, PngCompression::Smallest},
    };
    for (const auto& [arguments, compression] : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(arguments);
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        EXPECT_EQ(parsed.options.compression, compression) << arguments[1];
        EXPECT_EQ(parsed.options.paths, (std::vector<std::string>{"a", "b"}));
    }
}

// Dropped items (a start from Explorer) are never SOURCE SAVE or FILE
// OUTPUT; --ask-save takes any number of paths, none included.
TEST(ParseCommandLine, DroppedPathsAreAskedAbout) {
    struct Case {
        std::vector<std::string> arguments;
        bool dropped;
        bool askSave, check, inPlace;
        PauseChoice pause;
    };
    // The second column goes to the parser as its second argument. When it is true, plain paths
    // turn askSave on, so a lone "a" is a run here, while a lone "in" without it is a usage error.
    // --check and --in-place keep their own mode and leave askSave off.
    const Case cases[] = {
        {{"--ask-save"}, false, true, false, false, PauseChoice::Default},
        {{"--ask-save", "a", "b", "c"}, false, true, false, false, PauseChoice::Default},
        {{"a"}, true, true, false, false, PauseChoice::Default},
        {{"a", "b"}, true, true, false, false, PauseChoice::Default},
        {{"--rings", "4", "a", "b", "c"}, true, true, false, false, PauseChoice::Default},
        {{"--check", "a", "b"}, true, false, true, false, PauseChoice::Default},
        {{"--in-place", "a"}, true, false, false, true, PauseChoice::Default},
        {{"--no-pause", "a", "b"}, false, false, false, false, PauseChoice::Never},
        {{"--pause", "a", "b"}, false, false, false, false, PauseChoice::Always},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments, c.dropped);
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        EXPECT_EQ(parsed.options.askSave, c.askSave) << c.arguments[0];
        EXPECT_EQ(parsed.options.check, c.check) << c.arguments[0];
        EXPECT_EQ(parsed.options.inPlace, c.inPlace) << c.arguments[0];
        EXPECT_EQ(parsed.options.pause, c.pause) << c.arguments[0];
    }
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"--ask-save", "--check", "a"}, {"--in-place", "--ask-save", "a"}, {"--ask-save=yes"}, {"--pause=1"}})
        EXPECT_EQ(ParseCommandLine(arguments).action, Action::UsageError) << arguments[0];
    // The options after an error are still read: they say how the run ends.
    const ParsedCommandLine refused = ParseCommandLine({"--rings", "0", "--no-pause", "a"});
    EXPECT_EQ(refused.action, Action::UsageError);
    EXPECT_EQ(refused.error, "--rings needs a number from 1 up, or all");
    EXPECT_EQ(refused.options.pause, PauseChoice::Never);
    // An error met first outranks a later --help. A lone path is no error yet when --help is
    // reached, so {"in", "--help"} in the next test gives Help.
    EXPECT_EQ(ParseCommandLine({"-x", "--help"}).action, Action::UsageError);
}

TEST(ParseCommandLine, RefusesWhatItCannotRunInOneLine) {
    // An option that needs a value takes the next argument whatever it is: in "-j in out" the word
    // "in" is read as the number and refused. --max-pixels refuses 0, although 0 is what the
    // options hold when no limit is given. Numbers are decimal, so 0x10 fails too.
    const std::vector<std::vector<std::string>> cases = {
        {"in"},           {"in", "out", "more"}, {"-x", "in", "out"},
        {"-j", "in", "out"}, {"-j", "-1", "in", "out"}, {"--rings", "0", "in", "out"}, {"--rings", "some", "a", "b"},
        {"--jobs"},       {"--check=yes", "in"}, {"--check"}, {"--in-place"}, {"--check", "--in-place", "a"},
        {"--max-pixels", "0", "a", "b"}, {"--max-pixels", "lots", "a", "b"}, {"-q=1", "a", "b"},
        {"--alpha-threshold", "256", "a", "b"}, {"--alpha-threshold", "-1", "a", "b"}, {"--alpha-threshold=", "a", "b"},
        {"--alpha-threshold", "a", "b"}, {"--alpha-threshold", "0x10", "a", "b"},
    };
    for (const auto& arguments : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(arguments);
        EXPECT_EQ(parsed.action, Action::UsageError) << arguments[0];
        EXPECT_FALSE(parsed.error.empty());
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
    }
    for (const char* mode : {"", "Fast", "best", "9"}) {
        EXPECT_EQ(ParseCommandLine({"--compression", mode, "a", "b"}).error,
                  "--compression needs default, fast or smallest");
    }
    EXPECT_EQ(ParseCommandLine({"a", "b", "--compression"}).action, Action::UsageError);
    EXPECT_EQ(ParseCommandLine({"in", "--help"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({"-h"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({"--version"}).action, Action::Version);
}

// The messages name the form the user wrote; a switch takes no value, an
// action none it reads.
TEST(ParseCommandLine, NamesTheOptionAsWritten) {
    // A bad value is reported under the spelling used, "-j" or "--jobs", while an unknown option
    // is quoted whole. In the last row "-" is a path and "-j" and "1" are paths as well, which
    // makes three where two are allowed, so the third is named.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"a", "b", "-j"}, "-j needs a number of jobs"},
        {{"-jx", "a", "b"}, "-j needs a number of jobs"},
        {{"--jobs=", "a", "b"}, "--jobs needs a number of jobs"},
        {{"a", "b", "--rings"}, "--rings needs a number or all"},
        {{"--rings=0", "a", "b"}, "--rings needs a number from 1 up, or all"},
        {{"--strip=1", "a", "b"}, "unknown option '--strip=1'"},
        {{"-qx", "a", "b"}, "unknown option '-qx'"},
        {{"--quiet", "--bogus", "--version"}, "unknown option '--bogus'"},
        {{"-", "--=x", "-j", "1"}, "extra operand '1'"},  // "--=x" ends the options
    };
    for (const auto& [arguments, error] : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(arguments);
        EXPECT_EQ(parsed.action, Action::UsageError) << arguments[0];
        EXPECT_EQ(parsed.error, error) << arguments[0];
    }
    // A value attached to either action is ignored, and the unknown -x after --version no longer
    // turns the result into an error.
    EXPECT_EQ(ParseCommandLine({"--help=all"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({"--version=1", "-x"}).action, Action::Version);
}

// Every option of the table is in --help, names first, its text from one
// column, no line wider than a terminal.
TEST(UsageText, ListsEveryOptionOfTheTable) {
    const std::string help = UsageText();
    for (const CommandLineOption& option : CommandLineOptionTable()) {
        // The leading line feed and two spaces tie the match to the start of a line, so a mention
        // inside another option's help does not count. An absent short name or value name must be
        // an empty string, not null, because its first character is read.
        std::string names = std::string("\n  ") + (*option.shortName ? std::string(option.shortName) + ", " : "") +
                            option.longName + (*option.valueName ? std::string(" ") + option.valueName : "");
        const std::size_t at = help.find(names);
        ASSERT_NE(at, std::string::npos) << names;
        const std::string firstLine = std::string(option.help).substr(0, std::string(option.help).find('\n'));
        const std::size_t text = help.find(firstLine, at);
        ASSERT_NE(text, std::string::npos) << option.longName;
        // The nearest line feed before the text starts its line, whether the help stands beside
        // the names or below them. With that line feed at 100 and the text at 122, 122 - 100 - 1
        // gives the 21 characters in front of it.
        EXPECT_EQ((text - help.rfind('\n', text - 1) - 1), 21u) << option.longName;
    }
    for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
}

}  // namespace
}  // namespace pngbleed
