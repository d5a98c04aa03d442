// A run ended by SIGINT, SIGTERM or SIGHUP while it writes large images:
// the temporary files it was writing are gone, every file in the save
// folder is complete, a file being replaced in place is as it was, and the
// exit status is the one each mode documents.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/png_files.h"
#include "tests/support/slow_images.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;
void FillSlowImages(const TempFolder& folder) {
    for (const char* name : {"big1.png", "big2.png", "big3.png"}) WriteFileBytes(folder / name, SlowPng());
}

ToolOptions SignalOnceWriting(std::vector<std::string> arguments, const fs::path& watched, int signal) {
    ToolOptions options;
    options.arguments = std::move(arguments);
    options.signal = signal;
    options.signalWhen = [watched] { return HoldsTemporaryFile(watched); };
    options.timeoutSeconds = 60;
    return options;
}

// Every file left is a whole PNG; none is a temporary one.
void ExpectOnlyCompleteFiles(const fs::path& folder) {
    for (const auto& [name, bytes] : FilesBelow(folder)) {
        EXPECT_FALSE(IsTemporaryFileName(fs::path(name).filename().string())) << name;
        EXPECT_TRUE(DecodeRawPng(bytes).ok) << name << " is not a complete PNG";
    }
}

struct InterruptCase {
    const char* name;
    int signal;
    std::vector<std::string> options;
};

class InterruptedCommandLine : public ::testing::TestWithParam<InterruptCase> {};

// The command line ends by the signal's default action, as the shell shows
// it (128 + N), SIGTERM without the interactive mode's texts.
TEST_P(InterruptedCommandLine, LeavesOnlyCompleteFilesAndEndsByTheSignal) {
    TempFolder source, save;
    FillSlowImages(source);
    std::vector<std::string> arguments = GetParam().options;
    arguments.insert(arguments.end(), {source.Path().string(), save.Path().string()});

    const ToolResult result = RunTool(SignalOnceWriting(arguments, save.Path(), GetParam().signal));
    EXPECT_EQ(result.signal, GetParam().signal) << "exit status " << result.exitCode << ": " << result.err;
    EXPECT_EQ(result.out.find("signal!"), std::string::npos);
    EXPECT_EQ(result.err.find("Received Signal"), std::string::npos);
    ExpectOnlyCompleteFiles(save.Path());
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedCommandLine,
                         ::testing::Values(InterruptCase{"int", SIGINT, {}}, InterruptCase{"term", SIGTERM, {}},
                                           InterruptCase{"hup", SIGHUP, {}},
                                           InterruptCase{"int_two_jobs", SIGINT, {"-j", "2"}},
                                           InterruptCase{"term_two_jobs", SIGTERM, {"-j", "2"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file being replaced in place keeps its old bytes.
TEST(InterruptedInPlace, TheFileBeingReplacedStaysAsItWas) {
    TempFolder folder;
    FillSlowImages(folder);
    const ToolResult result =
        RunTool(SignalOnceWriting({"--in-place", "-j", "2", folder.Path().string()}, folder.Path(), SIGTERM));
    EXPECT_EQ(result.signal, SIGTERM) << "exit status " << result.exitCode;
    const auto files = FilesBelow(folder.Path());
    EXPECT_EQ(files.size(), 3u);
    ExpectOnlyCompleteFiles(folder.Path());
    // At least the one whose replacement was being written is untouched.
    EXPECT_GE(std::count_if(files.begin(), files.end(), [](const auto& file) { return file.second == SlowPng(); }), 1);
}

// The interactive mode keeps its texts and status -1 on SIGTERM, and removes
// the temporary files too.
TEST(InterruptedInteractive, TerminationKeepsItsTextsAndRemovesTheTemporaries) {
    TempFolder source, save;
    FillSlowImages(source);
    ToolOptions options = SignalOnceWriting({}, save.Path(), SIGTERM);
    options.input = source.Path().string() + "\n" + save.Path().string() + "\n";

    const ToolResult result = RunTool(options);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.out.find("signal!:15\n"), std::string::npos) << result.out;
    EXPECT_TRUE(result.err.ends_with("Received Signal")) << result.err;
    ExpectOnlyCompleteFiles(save.Path());
}

}  // namespace
}  // namespace pngbleed
