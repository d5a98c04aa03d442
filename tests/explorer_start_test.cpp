// A start from Explorer, through a stand-in for the launch context: what the
// paths mean and when the run waits for a key at the end. The command line
// runs in this process, with a stand-in host driver answering the folder
// question and counting the key waits.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "app/command_line.h"
#include "app/command_line_run.h"
#include "host/key_wait.h"
#include "host/launch_context.h"
#include "host/path_text.h"
#include "host/system_driver.h"
#include "image/codecs/image_readers.h"
#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

struct LaunchFacts {
    bool desktop = false;
    bool console = true;
    bool ci = false;
};

class StandInLaunchContext : public TLaunchContext {
public:
    explicit StandInLaunchContext(LaunchFacts facts) : _facts(facts) {}
    bool OpenedFromDesktop() const override { return _facts.desktop; }
    bool InputIsConsole() const override { return _facts.console; }
    bool UnderCi() const override { return _facts.ci; }

private:
    LaunchFacts _facts;
};

class StandInDriver : public TSystemDriver {
public:
    std::deque<std::string> answers;
    std::vector<std::pair<std::string, std::string>> questions;  // prompt, initial folder
    int waits = 0;

    std::string RequestDir(const std::string& prompt, const std::string& initialFolder) override {
        questions.emplace_back(prompt, initialFolder);
        if (answers.empty()) return "";
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Notify(const std::string&, int) override {}
    void Poll() override {}
    void Wait() override {
        ++waits;
        ++KeyState().presses[0x20];
    }
    std::unique_ptr<TKeyCapture> CaptureKeys() override { return std::make_unique<TKeyCapture>(); }
};

TEST(WantsPause, FollowsTheOptionsAndTheStart) {
    struct Case {
        LaunchFacts facts;
        std::vector<std::string> arguments;
        bool pause;
    };
    const LaunchFacts desktop{true, true, false}, shell{false, true, false};
    const Case cases[] = {
        {desktop, {"a.png", "b.png"}, true},
        {desktop, {"--check", "a.png"}, true},
        {desktop, {"--no-pause", "a.png"}, false},
        {desktop, {"--pause", "--no-pause", "a.png"}, false},  // the last one given counts
        {desktop, {"--rings", "0", "a.png"}, true},            // a usage error too
        {desktop, {"--help"}, true},
        {shell, {"a.png", "b.png"}, false},
        {shell, {"--ask-save", "a.png"}, true},
        {shell, {"--rings", "x", "--ask-save", "a.png"}, true},
        {shell, {"--ask-save", "--no-pause"}, false},
        {shell, {"--pause", "a.png", "b.png"}, true},
        {shell, {"--no-pause", "--pause", "--check", "a.png"}, true},
        // Never with CI set or without a console to press a key in.
        {{true, true, true}, {"a.png"}, false},
        {{false, true, true}, {"--pause", "--ask-save"}, false},
        {{true, false, false}, {"a.png"}, false},
        {{false, false, false}, {"--pause", "a.png", "b.png"}, false},
    };
    for (const Case& c : cases) {
        const StandInLaunchContext context(c.facts);
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments, c.facts.desktop);
        EXPECT_EQ(WantsPause(parsed.options, context), c.pause) << c.arguments[0] << " " << c.arguments.size();
    }
}

class ExplorerStart : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool registered = (RegisterImageReaders(), true);
        (void)registered;
        auto stand = std::make_unique<StandInDriver>();
        driver = stand.get();
        SetSystemDriver(std::move(stand));
    }
    void TearDown() override {
        SetSystemDriver(nullptr);
        SetLaunchContext(nullptr);
    }

    int Run(LaunchFacts facts, const std::vector<std::string>& arguments) {
        SetLaunchContext(std::make_unique<StandInLaunchContext>(facts));
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = RunCommandLine(arguments);
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return status;
    }

    StandInDriver* driver = nullptr;
    std::string out, err;
};

// Explorer starts "pngbleed.exe C:\art\coin.png C:\art\gem.png": a drop,
// never FILE OUTPUT, so gem.png is not replaced by the bled coin.
TEST_F(ExplorerStart, TwoDroppedFilesAreAskedAboutNotReadAsFileOutput) {
    TempFolder art, out;
    WriteFileBytes(art / "coin.png", SpritePng());
    const auto gem = RandomSpritePng(4, 10, 10);
    WriteFileBytes(art / "gem.png", gem);
    driver->answers = {Utf8Text(out.Path())};

    EXPECT_EQ(Run({true, true, false}, {"--rings", "4", art / "coin.png", art / "gem.png"}), 0) << err;
    ASSERT_EQ(driver->questions.size(), 1u);
    EXPECT_EQ(driver->questions[0].first, "Select Save folder...");
    EXPECT_EQ(driver->questions[0].second, ParentPath(art / "coin.png"));  // the folder of the first item
    EXPECT_EQ(ReadFileBytes(art / "gem.png"), gem);
    ExpectBledSprite(out / "coin.png");
    EXPECT_TRUE(fs::exists(out.Path() / "gem.png"));
    EXPECT_EQ(driver->waits, 1);
    EXPECT_NE(err.find("Press any key to close this window..."), std::string::npos) << err;
}

TEST_F(ExplorerStart, CheckAndInPlaceKeepTheirMeaningAndEveryRunWaits) {
    TempFolder art;
    WriteFileBytes(art / "coin.png", SpritePng());
    EXPECT_EQ(Run({true, true, false}, {"--check", art / "coin.png"}), 1);
    EXPECT_TRUE(driver->questions.empty());
    EXPECT_NE(out.find("Not bled: "), std::string::npos) << out;
    EXPECT_EQ(driver->waits, 1);

    EXPECT_EQ(Run({true, true, false}, {"--in-place", art / "coin.png"}), 0) << err;
    ExpectBledSprite(art / "coin.png");
    EXPECT_EQ(driver->waits, 2);

    // A usage error and a path that does not exist are read before the window closes.
    EXPECT_EQ(Run({true, true, false}, {"--rings", "0", art / "coin.png"}), 2);
    EXPECT_EQ(driver->waits, 3);
    EXPECT_EQ(Run({true, true, false}, {"--check", art / "gone.png"}), 1);
    EXPECT_EQ(driver->waits, 4);
    EXPECT_NE(err.find("gone.png: No such file or directory"), std::string::npos) << err;

    // Without the desktop, no wait, and two paths are FILE OUTPUT again.
    EXPECT_EQ(Run({false, true, false}, {art / "coin.png", art / "copy.png"}), 0) << err;
    EXPECT_EQ(driver->waits, 4);
    EXPECT_TRUE(driver->questions.empty());
    ExpectBledSprite(art / "copy.png");
}

}  // namespace
}  // namespace pngbleed
