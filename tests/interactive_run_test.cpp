/*
 * Drives RunBatch and WaitForKeyPress with a scripted driver in place of real dialogs and a real
 * keyboard. The fixture hands the fake to SetSystemDriver and keeps a raw pointer to it, so a test
 * queues its answers first, calls RunExpectingFatal, then reads back the prompts, notifications
 * and wait count that the fake recorded. Key presses travel through the shared KeyState counters,
 * which the fake raises in Poll and Wait. A fatal error comes back as its text, with the captured
 * output kept beside it.
 */
#include "app/interactive_run.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "host/fatal_error.h"
#include "host/key_wait.h"
#include "host/system_driver.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

// Answers the dialogs from a script and presses a key on the first Wait.
class FakeSystemDriver : public TSystemDriver {
public:
    std::deque<std::string> answers;
    std::vector<std::string> prompts;
    std::vector<std::pair<std::string, int>> notifications;
    int waits = 0;

    std::string RequestDir(const std::string& prompt, const std::string&) override {
        prompts.push_back(prompt);
        // An exhausted script answers like a cancelled dialog, so a test cancels by queueing one
        // answer too few.
        if (answers.empty()) return "";
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Notify(const std::string& text, int serious) override { notifications.emplace_back(text, serious); }
    // A key typed before the wait began must not end it.
    void Poll() override { ++KeyState().presses[5]; }
    void Wait() override {
        ++waits;
        // The first wait presses 0x41 and later ones 0x42, so a caller that needed a second wait
        // can be told apart by its key.
        ++KeyState().presses[waits == 1 ? 0x41 : 0x42];
    }
    std::unique_ptr<TKeyCapture> CaptureKeys() override { return std::make_unique<TKeyCapture>(); }
};

class RunBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeSystemDriver>();
        // Taken before the move, which leaves fake null.
        driver = fake.get();
        SetSystemDriver(std::move(fake));
    }
    void TearDown() override { SetSystemDriver(nullptr); }

    // The fatal error's text, or "" when RunBatch returned.
    std::string RunExpectingFatal() {
        // The capture is ended on both paths, because GoogleTest allows one stdout capture at a
        // time and a leftover one would break the next.
        try {
            ::testing::internal::CaptureStdout();
            RunBatch();
            output = ::testing::internal::GetCapturedStdout();
            return "";
        } catch (const TRuntimeException& error) {
            output = ::testing::internal::GetCapturedStdout();
            return error.error;
        }
    }

    FakeSystemDriver* driver = nullptr;
    std::string output;
};

TEST_F(RunBatchTest, CancelledSourceDialogNotifiesAndEndsBeforeTheSecondDialog) {
    EXPECT_EQ(RunExpectingFatal(), "No source directory selected... ");
    EXPECT_EQ(driver->prompts, std::vector<std::string>{"Select Source folder..."});
    ASSERT_EQ(driver->notifications.size(), 1u);
    EXPECT_EQ(driver->notifications[0], std::make_pair(std::string("No source directory selected... "), 1));
    EXPECT_EQ(output, "");
}

TEST_F(RunBatchTest, CancelledSaveDialogNotifiesAndEnds) {
    testing::TempFolder source;
    driver->answers = {source.Path().string()};
    EXPECT_EQ(RunExpectingFatal(), "No destination directory selected... ");
    EXPECT_EQ(driver->prompts, (std::vector<std::string>{"Select Source folder...", "Select Save folder..."}));
    ASSERT_EQ(driver->notifications.size(), 1u);
    EXPECT_EQ(driver->notifications[0], std::make_pair(std::string("No destination directory selected... "), 1));
}

TEST_F(RunBatchTest, SourceThatCannotBeListedIsFatalWithoutNotification) {
    testing::TempFolder folder;
    // The first answer names a folder that was never created: it counts as a selection and fails
    // only when it is listed.
    driver->answers = {folder / "gone", folder.Path().string()};
    EXPECT_EQ(RunExpectingFatal(), "failed to read current directory");
    EXPECT_TRUE(driver->notifications.empty());
    EXPECT_EQ(output, "");
}

TEST_F(RunBatchTest, EmptyFolderPrintsClosingLinesAndWaitsForAFreshKey) {
    testing::TempFolder source, save;
    driver->answers = {source.Path().string(), save.Path().string()};
    EXPECT_EQ(RunExpectingFatal(), "");
#ifdef _WIN32
    EXPECT_EQ(output, "\nFinished...\n");  // the capture is read back in text mode, without CR
#else
    EXPECT_EQ(output, "\r\nFinished...\r\n");
#endif
    EXPECT_EQ(driver->waits, 1);
    EXPECT_TRUE(std::filesystem::is_empty(save.Path()));
}

TEST(WaitForKeyPress, IgnoresKeysPressedBeforeTheCall) {
    SetSystemDriver(std::make_unique<FakeSystemDriver>());
    EXPECT_EQ(WaitForKeyPress(), 0x41);
    EXPECT_EQ(KeyState().presses[5], 0u);
    SetSystemDriver(nullptr);
}

}  // namespace
}  // namespace pngbleed
