// The built tool run as a user runs it: folders answered on standard input,
// standard output compared byte for byte, files read back.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>

#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using testing::ExpectBledSprite;
using testing::ListingOrder;
using testing::ProgressLines;
using testing::ReadFileBytes;
using testing::RunTool;
using testing::SpritePng;
using testing::TempFolder;
using testing::ToolOptions;
using testing::ToolResult;
using testing::WriteFileBytes;

// The two folders answer the source and save prompts, one line each. The last part is left on
// standard input after them, without a line end. An empty last part makes the input end right
// after the save folder.
ToolResult RunWithFolders(const std::string& source, const std::string& save, const std::string& after = "k") {
    ToolOptions options;
    options.input = source + "\n" + save + "\n" + after;
    return RunTool(options);
}

// Opens with its own line end, so it follows the last progress line directly, and it is the whole
// of standard output when no entry was listed.
const std::string kClosing = "\r\nFinished...\r\n";

TEST(BatchTool, WalksAMixedFolderAndBleedsEveryPngEntry) {
    // Both the filter on names and the handling of entries that pass it but do not load are
    // checked in one run, against an expected output built from the folder itself.
    TempFolder source, save;
    const auto png = SpritePng();
    for (const char* name : {"a.png", "b.Png", "c.pNg", ".png", "caf\xC3\xA9.png"}) WriteFileBytes(source / name, png);
#ifndef _WIN32
    // "\\" and ":" are ordinary characters of a POSIX name.
    for (const char* name : {"..\\..\\esc.png", "a::b.png"}) WriteFileBytes(source / name, png);
#endif
    // These hold the same good PNG bytes as the accepted names, so only the name can keep them
    // out. "dot." has an empty extension after its dot and "png" has no dot at all.
    for (const char* name : {"d.png.bak", "noext", "dot.", "png", "sprite.jpg"}) WriteFileBytes(source / name, png);
    // This one and the folder x.png below pass the name filter and fail only on loading, so each
    // still gets its progress lines but no output file.
    WriteFileBytes(source / "broken.png", {1, 2, 3});
    fs::create_directory(source / "x.png");

    const ToolResult result = RunWithFolders(source.Path().string(), save.Path().string());
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::string expected;
    std::vector<std::string> saved;
    // Output is compared byte for byte, so the expected lines must follow the order in which the
    // folder is listed, not the order in which the files were written above.
    for (const std::string& name : ListingOrder(source.Path())) {
        // Takes the text from the last dot on: "d.png.bak" gives ".bak" and ".png" gives itself.
        // Without a dot the start is the name's size, which gives an empty string instead of an
        // exception from substr.
        const std::string extension = name.substr(name.rfind('.') == std::string::npos ? name.size() : name.rfind('.'));
        // The size is tested first so that the three indexes exist. Setting bit 32 turns an ASCII
        // capital into its small letter, 'P' 0x50 into 'p' 0x70, so "b.Png" and "c.pNg" are
        // accepted.
        const bool accepted = extension.size() == 4 && (extension[1] | 32) == 'p' && (extension[2] | 32) == 'n' &&
                              (extension[3] | 32) == 'g';
        if (!accepted) continue;
        const bool loads = name != "x.png" && name != "broken.png";
        expected += ProgressLines(name, loads);
        if (loads) saved.push_back(name);
    }
    EXPECT_EQ(result.out, expected + kClosing);
    for (const std::string& name : saved) ExpectBledSprite(save / name);
    // Equal counts show that nothing beyond the expected files was written, such as an empty
    // output for broken.png.
    EXPECT_EQ(ListingOrder(save.Path()).size(), saved.size());
#ifndef _WIN32
    // The backslash name was written inside the save folder, nowhere else.
    EXPECT_FALSE(fs::exists(save.Path().parent_path().parent_path() / "esc.png"));
    // The same climb of two levels, this time from the source folder, in case the name were
    // resolved against the place it was read from.
    EXPECT_FALSE(fs::exists(source.Path().parent_path().parent_path() / "esc.png"));
#endif
}

// The last answer is empty too, so the tool must also end normally when its input is over after
// the two folders.
TEST(BatchTool, EmptyFolderPrintsOnlyTheClosingLines) {
    TempFolder source, save;
    const ToolResult result = RunWithFolders(source.Path().string(), save.Path().string(), "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kClosing);
}

// Having no answer ends the run with status 255, the low byte of -1, before anything reaches
// standard output.
TEST(BatchTool, CancelledDialogsAreFatal) {
    TempFolder source;
    struct Case {
        std::string input, message, prompts;
    };
    // Input that has ended and a blank line both count as a cancel. The third case answers the
    // first prompt properly, so the cancel falls on the save folder and both prompts appear.
    const Case cases[] = {
        {"", "No source directory selected... ", "Select Source folder... "},
        {"\n", "No source directory selected... ", "Select Source folder... "},
        {source.Path().string() + "\n\n", "No destination directory selected... ",
         "Select Source folder... Select Save folder... "},
    };
    for (const Case& c : cases) {
        ToolOptions options;
        options.input = c.input;
        const ToolResult result = RunTool(options);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, "");
        // The notification line, then the fatal text with no line end after it.
        EXPECT_EQ(result.err, c.prompts + "Tandrel Application: warning: " + c.message + "\n" + c.message);
    }
}

// Expects one more source prompt for the refused name, and the save prompt only after a source
// folder was accepted.
TEST(BatchTool, RelativeAndMissingFolderAnswers) {
    TempFolder work;
    fs::create_directories(work.Path() / "in");
    fs::create_directories(work.Path() / "out");
    WriteFileBytes(work / "in/a.png", SpritePng());
    ToolOptions options;
    options.workingFolder = work.Path().string();
    // A missing folder is refused and asked again; relative answers are
    // taken from the folder the tool was started in.
    options.input = "nowhere\nin\nout\n";
    // The input stops after the save answer, with no further key, and the run must still succeed.
    const ToolResult result = RunTool(options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err,
              "Select Source folder... Not an existing folder: nowhere\nSelect Source folder... Select Save folder... ");
    ExpectBledSprite(work / "out/a.png");
}

TEST(BatchTool, ConsoleAnswersAsATerminalGivesThem) {
    TempFolder work;
    fs::create_directories(work.Path() / "art dir");
    fs::create_directories(work.Path() / "home/out");
    WriteFileBytes(work / "art dir/a.png", SpritePng());
    struct Case {
        // Both answers are given as typed, before quotes, trailing blanks or "~" are dealt with.
        std::string source, save;
    };
    // A dropped folder comes quoted with a space after it; "~" alone is home.
    const Case cases[] = {
        {"'" + (work / "art dir") + "' ", "~/out"},
        {"\"art dir\"   ", "\"home/out\""},
        {"'art dir'\t", "~"},
    };
    // The home folder is removed and built again for each case, or an a.png saved by an earlier
    // case could satisfy the check of a later one.
    for (const Case& c : cases) {
        fs::remove_all(work.Path() / "home");
        fs::create_directories(work.Path() / "home/out");
        ToolOptions options;
        options.workingFolder = work.Path().string();
        // "~" must resolve through this variable, which keeps the run inside the temporary folder
        // instead of the real home of whoever runs the test.
        options.environment["HOME"] = (work / "home");
        options.input = c.source + "\n" + c.save + "\nk";
        const ToolResult result = RunTool(options);
        EXPECT_EQ(result.exitCode, 0) << c.source << " " << c.save << ": " << result.err;
        EXPECT_EQ(result.err, "Select Source folder... Select Save folder... ");
        // With "~" alone the file lands in home itself. The other two save answers, one through
        // "~" and one relative to the working folder, name the same home/out.
        ExpectBledSprite(c.save == "~" ? work / "home/a.png" : work / "home/out/a.png");
    }
}

// Reading and writing in one folder must neither list an output as a new entry nor touch files
// that are not PNG: keep.txt has no progress lines and keeps its bytes.
TEST(BatchTool, SaveFolderEqualToSourceReplacesFilesAndLeavesOthers) {
    TempFolder folder;
    WriteFileBytes(folder / "a.png", SpritePng());
    WriteFileBytes(folder / "keep.txt", {1, 2, 3});
    const ToolResult result = RunWithFolders(folder.Path().string(), folder.Path().string());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, ProgressLines("a.png", true) + kClosing);
    ExpectBledSprite(folder / "a.png");
    EXPECT_EQ(ReadFileBytes(folder / "keep.txt"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(ListingOrder(folder.Path()).size(), 2u);  // no temporary file left behind
}

TEST(BatchTool, ExistingOutputIsReplacedEntirely) {
    TempFolder source, save;
    WriteFileBytes(source / "a.png", SpritePng());
    // Far larger than the bled sprite, so that overwriting without cutting the file would leave a
    // long tail of 0xAB.
    WriteFileBytes(save / "a.png", std::vector<std::uint8_t>(100000, 0xAB));
    ASSERT_EQ(RunWithFolders(source.Path().string(), save.Path().string()).exitCode, 0);
    ExpectBledSprite(save / "a.png");
    // A PNG decoder can stop at the image's end and miss bytes after it, so the size is checked as
    // well as the pixels.
    EXPECT_LT(fs::file_size(save / "a.png"), 1000u);
}

TEST(BatchTool, OutputThatCannotBeCreatedIsSkipped) {
    TempFolder source, save;
    WriteFileBytes(source / "a.png", SpritePng());
    WriteFileBytes(source / "b.png", SpritePng());
    fs::create_directory(save / "a.png");  // in the way of the output file
    const ToolResult result = RunWithFolders(source.Path().string(), save.Path().string());
    EXPECT_EQ(result.exitCode, 0);
    std::string expected;
    // Both names expect the lines of a loaded file. The failure to create a.png leaves no trace on
    // standard output and does not change the exit code.
    for (const std::string& name : ListingOrder(source.Path())) expected += ProgressLines(name, true);
    EXPECT_EQ(result.out, expected + kClosing);
    EXPECT_TRUE(fs::is_directory(save / "a.png"));
    ExpectBledSprite(save / "b.png");
}

#ifndef _WIN32
// POSIX devices, rights, signals and dialog programs.
TEST(BatchTool, WriteFailureIsFatalAndKeepsEarlierFiles) {
    // The test needs a device that accepts being opened and then fails on writing. Where there is
    // none, it is skipped.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TempFolder source, save;
    for (const char* name : {"a.png", "b.png", "c.png"}) WriteFileBytes(source / name, SpritePng());
    // Which file comes second depends on the file system, so the names are taken from the listing
    // and the checks below use positions in it.
    const std::vector<std::string> order = ListingOrder(source.Path());
    // The second file's output leads to a device that stores nothing.
    fs::create_symlink("/dev/full", save / order[1]);
    const ToolResult result = RunWithFolders(source.Path().string(), save.Path().string());
    EXPECT_EQ(result.exitCode, 255);
    // The second file's progress lines are out before its write fails. The third file's lines and
    // the closing lines are missing, because the run ends there.
    EXPECT_EQ(result.out, ProgressLines(order[0], true) + ProgressLines(order[1], true));
    // 23 is the length of the message, so this compares the very end of standard error: the
    // message comes last and has no line end.
    EXPECT_EQ(result.err.substr(result.err.size() - 23), "Error writing to stream");
    ExpectBledSprite(save / order[0]);
    EXPECT_FALSE(fs::exists(save / order[2]));
    // The two entries are the first output and the link made above, so the failed write left no
    // extra file.
    EXPECT_EQ(ListingOrder(save.Path()).size(), 2u);
}

TEST(BatchTool, UnreadableSaveFolderSkipsOutputsForNonRoot) {
    // Root is not held back by permission bits, so the output would be created and the test would
    // show nothing.
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    TempFolder source, save;
    WriteFileBytes(source / "a.png", SpritePng());
    // Reading and entering stay allowed and only writing is taken away, so the folder is accepted
    // as an answer and creating the file in it is what fails.
    fs::permissions(save.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    const ToolResult result = RunWithFolders(source.Path().string(), save.Path().string());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, ProgressLines("a.png", true) + kClosing);
}

TEST(BatchTool, FatalSignalsAreReportedWithStatusMinusOne) {
    TempFolder source, save;
    struct Case {
        int signal;
        std::string out, err;
    };
    // The first three signals print their number on standard output and a message on standard
    // error. SIGBUS and SIGFPE give only a message, a different one. SIGSEGV belongs to the first
    // group, although it is a memory fault too.
    const Case cases[] = {
        {SIGTERM, "signal!:15\n", "Received Signal"},
        {SIGSEGV, "signal!:11\n", "Received Signal"},
        {SIGABRT, "signal!:6\n", "Received Signal"},
        {SIGBUS, "", "Unhandled Memory Exception Error"},
        {SIGFPE, "", "Unhandled Memory Exception Error"},
    };
    for (const Case& c : cases) {
        ToolOptions options;
        options.input = source.Path().string() + "\n" + save.Path().string() + "\n";
        // The signal waits for the closing lines, so the output before it is fixed: the source
        // folder is empty and gives no progress lines.
        options.signalWhenOutputHas = "Finished...\r\n";
        options.signal = c.signal;
        const ToolResult result = RunTool(options);
        EXPECT_EQ(result.exitCode, 255) << c.signal;
        EXPECT_EQ(result.out, kClosing + c.out);
        EXPECT_EQ(result.err, "Select Source folder... Select Save folder... " + c.err);
    }
}

// A stand-in for zenity that logs its arguments and answers from a file.
class FakeZenity {
public:
    // The script appends each argument on its own line to "calls" and ends every call with "---".
    // For a file selection it takes the first line of "answers" and deletes it, so the next dialog
    // gets the next answer. "cancel" and "nodisplay" exit with 1, and other calls, such as a
    // warning box, only get logged.
    explicit FakeZenity(const TempFolder& folder) : _folder(folder) {
        fs::create_directory(folder / "bin");
        std::ofstream script(folder / "bin/zenity");
        script << "#!/bin/sh\n"
               << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << (folder / "calls") << "'\n"
               << "echo --- >> '" << (folder / "calls") << "'\n"
               << "case \"$1\" in --file-selection)\n"
               << "  answer=$(head -n 1 '" << (folder / "answers") << "'); sed -i 1d '" << (folder / "answers")
               << "'\n"
               << "  [ \"$answer\" = cancel ] && exit 1\n"
               // What zenity does when DISPLAY names no running server.
               << "  [ \"$answer\" = nodisplay ] && { echo \"(zenity:1): Gtk-WARNING **: cannot open display: "
                  ":99\" >&2; exit 1; }\n"
               << "  echo \"$answer\";;\n"
               << "esac\nexit 0\n";
        // Closed before any run, so that the whole script is on disk. Linux may also refuse to
        // execute a file that is still open for writing.
        script.close();
        fs::permissions(folder / "bin/zenity", fs::perms::owner_all);
    }

    // Replaces the answers of an earlier run, while the log of calls keeps growing. The options
    // are a copy, so the caller's environment stays as it was.
    ToolResult Run(const std::vector<std::string>& answers, ToolOptions options = {}) {
        std::ofstream file(_folder / "answers");
        for (const auto& answer : answers) file << answer << "\n";
        file.close();
        options.environment["DISPLAY"] = ":99";
        options.environment["PATH"] = (_folder / "bin") + ":" + std::getenv("PATH");
        return RunTool(options);
    }

    // Covers the calls of all runs made with this folder so far, in order.
    std::string Calls() const {
        const auto bytes = ReadFileBytes(_folder / "calls");
        return {bytes.begin(), bytes.end()};
    }

private:
    // Only a reference, so the folder must be declared before this object and outlive it.
    const TempFolder& _folder;
};

TEST(BatchTool, GraphicalDialogsRunZenityWithAnArgumentVector) {
    TempFolder work, source, save;
    WriteFileBytes(source / "a.png", SpritePng());
    FakeZenity zenity(work);
    ToolOptions options;
    options.workingFolder = work.Path().string();
    const ToolResult result = zenity.Run({source.Path().string(), save.Path().string()}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectBledSprite(save / "a.png");
    // The dialogs open in the folder the tool was started from, not the
    // executable's.
    EXPECT_EQ(zenity.Calls(), "--file-selection\n--directory\n--title=Select Source folder...\n--filename=" +
                                  work.Path().string() + "/\n---\n--file-selection\n--directory\n"
                                  "--title=Select Save folder...\n--filename=" + work.Path().string() + "/\n---\n");
}

TEST(BatchTool, ADisplayWithNoServerFallsBackToConsolePrompts) {
    TempFolder work, source, save;
    WriteFileBytes(source / "a.png", SpritePng());
    FakeZenity zenity(work);
    ToolOptions options;
    // The answers wait on standard input for the console prompts, since the only dialog answer
    // below is the one that fails.
    options.input = source.Path().string() + "\n" + save.Path().string() + "\nk";
    ToolResult result = zenity.Run({"nodisplay"}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "Select Source folder... Select Save folder... ");
    ExpectBledSprite(save / "a.png");
    // Tried once; the rest of the run does not try again.
    const std::string calls = zenity.Calls();
    // The first and last separator being the same one means that there was no second call.
    EXPECT_EQ(calls.find("---"), calls.rfind("---")) << calls;

    // kdialog, the only dialog program on this PATH, aborts as Qt does.
    TempFolder kdeBin, kdeSave;
    // The temporary stream closes at the end of the statement, before the script is run. The
    // script uses only commands built into the shell, because its PATH holds nothing but this
    // folder.
    std::ofstream(kdeBin / "kdialog") << "#!/bin/sh\n: > '" << (kdeBin / "called") << "'\n"
                                      << "echo 'qt.qpa.xcb: could not connect to display :99' >&2\nkill -ABRT $$\n";
    fs::permissions(kdeBin / "kdialog", fs::perms::owner_all);
    options.environment = {{"DISPLAY", ":99"}, {"PATH", kdeBin.Path().string()}};
    options.input = source.Path().string() + "\n" + kdeSave.Path().string() + "\nk";
    result = RunTool(options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "Select Source folder... Select Save folder... ");
    // Without this mark the test would also pass if kdialog were never started, as the console
    // prompts look the same.
    EXPECT_TRUE(fs::exists(kdeBin / "called"));
    ExpectBledSprite(kdeSave / "a.png");
}

TEST(BatchTool, GraphicalCancelShowsAWarningBox) {
    TempFolder work;
    FakeZenity zenity(work);
    const ToolResult result = zenity.Run({"cancel"});
    EXPECT_EQ(result.exitCode, 255);
    // The message appears once, as the fatal text. The warning line of the console variant is
    // absent, because the box took its place.
    EXPECT_EQ(result.err, "No source directory selected... ");
    const std::string calls = zenity.Calls();
    // The leading "---" closes the file selection, so the match also shows that the warning box
    // came directly after it.
    EXPECT_NE(calls.find("---\n--warning\n--title=Tandrel Application\n--text=No source directory selected... \n"
                         "--no-markup\n---\n"),
              std::string::npos)
        << calls;
}

#endif

}  // namespace
}  // namespace pngbleed
