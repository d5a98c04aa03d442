// The list of temporary files that the signal handlers (and, on Windows,
// the console control handler) clear before the process ends. The clean-up
// runs here on a thread of its own, as Windows runs its console control
// handler, while the streams are still open; each case runs in a child
// process, since the clean-up is the last thing a process does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/temporary_files.h"
#include "image/file_stream.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

void WriteText(TCStream& stream, const std::string& text) {
    ASSERT_EQ(stream.Write(text.data(), static_cast<std::int32_t>(text.size())), static_cast<std::int32_t>(text.size()));
    stream.Flush();
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

constexpr const char* kFolderVariable = "PNGBLEED_TEST_SHARED_FOLDER";

// A test folder that a death test's child shares: on Windows the child runs
// the test again from its start, so it takes the parent's folder from the
// environment it inherits.
class TemporaryFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* inherited = std::getenv(kFolderVariable)) {
            _path = inherited;
            return;
        }
        _path = Utf8Text(_folder.Path());
        SetVariable(_path);
    }
    void TearDown() override {
        if (_path == Utf8Text(_folder.Path())) SetVariable("");
    }
    std::string In(const std::string& name) const { return _path + "/" + name; }
    std::filesystem::path Folder() const { return Utf8Path(_path); }

private:
    static void SetVariable(const std::string& value) {
#ifdef _WIN32
        ::_putenv_s(kFolderVariable, value.c_str());
#else
        if (value.empty())
            ::unsetenv(kFolderVariable);
        else
            ::setenv(kFolderVariable, value.c_str(), 1);
#endif
    }

    TempFolder _folder;
    std::string _path;
};

// Files being written vanish; a file replaced before stays complete and a
// file being replaced keeps its old bytes.
TEST_F(TemporaryFiles, TheCleanUpRemovesOnlyWhatIsBeingWritten) {
    WriteFileBytes(In("kept.png"), BytesOf("old bytes"));
    EXPECT_EXIT(
        {
            ListTemporaryFiles();
            auto done = TCStream::OpenReplacing(In("done.png"));
            WriteText(*done, "complete");
            done->Close();
            auto fresh = TCStream::OpenReplacing(In("fresh.png"));
            auto replacing = TCStream::OpenReplacing(In("kept.png"));
            WriteText(*fresh, "partial");
            WriteText(*replacing, "partial");
            std::thread(RemoveTemporaryFilesAtExit).join();
            std::_Exit(0);  // the handles close as the process ends
        },
        ::testing::ExitedWithCode(0), "");
    const auto files = FilesBelow(Folder());
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files.count("done.png") ? files.at("done.png") : Bytes(), BytesOf("complete"));
    EXPECT_EQ(files.count("kept.png") ? files.at("kept.png") : Bytes(), BytesOf("old bytes"));
}

// Once the clean-up has run, a save that starts creates no file that it
// could leave behind: it waits for the end instead.
TEST_F(TemporaryFiles, NoTemporaryFileIsCreatedAfterTheCleanUp) {
    EXPECT_EXIT(
        {
            ListTemporaryFiles();
            RemoveTemporaryFilesAtExit();
            std::thread([this] {
                const auto late = TCStream::OpenReplacing(In("late.png"));
                std::this_thread::sleep_for(std::chrono::seconds(5));  // held open until the end
            }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(FilesBelow(Folder()).empty());
}

}  // namespace
}  // namespace pngbleed
