// Faults while the tool saves: a device that fills up, and a save folder that
// disappears during the walk. Earlier outputs and original files must survive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "image/codecs/png/png_writer.h"
#include "image/memory_stream.h"
#include "tests/support/png_files.h"
#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Bytes = std::vector<std::uint8_t>;

const std::string kClosing = "\r\nFinished...\r\n";
// Asked on standard input, the folder prompts go to standard error.
const std::string kPrompts = "Select Source folder... Select Save folder... ";
const std::string kUnshare = "/usr/bin/unshare";

// Opaque noise: it does not compress, so its output is as large as its
// input, and bleeding leaves it as it is.
Bytes NoisePng(int side) {
    std::mt19937 random(static_cast<unsigned>(side));
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(side));
    for (auto& row : rows) {
        for (int x = 0; x < side; ++x) {
            for (int c = 0; c < 3; ++c) row.push_back(static_cast<std::uint8_t>(random()));
            row.push_back(255);
        }
    }
    return EncodePng(side, side, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
}

std::set<std::string> NamesIn(const fs::path& folder) {
    const std::vector<std::string> names = ListingOrder(folder);
    return {names.begin(), names.end()};
}

// The names whose progress lines out holds, in order; fails unless every
// entry was loaded and got as far as "Saving.... ".
std::vector<std::string> SavedEntries(const std::string& out) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find("\r\n", at);
        if (out.compare(at, 12, "Loading.... ") != 0 || end == std::string::npos) break;
        const std::string name = out.substr(at + 12, end - at - 12);
        const std::string lines = ProgressLines(name, true);
        if (out.compare(at, lines.size(), lines) != 0) break;
        names.push_back(name);
        at += lines.size();
    }
    EXPECT_EQ(at, out.size()) << "unexpected output: " << out.substr(at);
    return names;
}

bool CanMountInOwnNamespace() {
    if (!fs::exists(kUnshare)) return false;
    TempFolder probe;
    ToolOptions options;
    options.arguments = {"-rm", "sh", "-c", "mount -t tmpfs -o size=64k none \"$0\"", probe.Path().string()};
    return RunProgram(kUnshare, options).exitCode == 0;
}

struct FullDeviceCase {
    const char* name;
    // A small tmpfs mounted in a private namespace; otherwise a file size
    // limit (with SIGXFSZ ignored), which fails writes the same way.
    bool tmpfs;
    bool saveIsSource;
};

void PrintTo(const FullDeviceCase& c, std::ostream* out) { *out << c.name; }

class FullDevice : public ::testing::TestWithParam<FullDeviceCase> {};

// Four sprites and one file whose output does not fit, placed in the middle
// of the walk so that some outputs are written before the device is full.
TEST_P(FullDevice, EndsWithTheWriteErrorAndKeepsEveryEarlierFile) {
    const FullDeviceCase& c = GetParam();
    if (c.tmpfs && !CanMountInOwnNamespace()) GTEST_SKIP() << "no private mount namespace here";

    TempFolder work;
    const fs::path staging = work.Path() / "staging";
    const fs::path device = work.Path() / "device";
    const fs::path result = work.Path() / "result";
    for (const fs::path& folder : {staging, device, result}) fs::create_directory(folder);
    const Bytes sprite = SpritePng();
    const Bytes big = NoisePng(200);
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) WriteFileBytes((staging / name).string(), sprite);
    // Which entry is walked third is known only from the listing.
    const std::vector<std::string> order = ListingOrder(staging);
    const std::string bigName = order[2];
    WriteFileBytes((staging / bigName).string(), big);

    // The folder walked, the folder saved to, and where their files are
    // found after the run (a tmpfs goes with its namespace, so its files are
    // copied out first).
    fs::path source = staging, save = device, walkedAfter = staging, savedAfter = device;
    if (c.tmpfs) savedAfter = result;
    if (c.saveIsSource) {
        source = c.tmpfs ? device : staging;
        save = source;
        walkedAfter = savedAfter = c.tmpfs ? result : staging;
    }

    ToolOptions options;
    options.input = source.string() + "\n" + save.string() + "\n";
    std::string script;
    if (c.tmpfs) {
        // Room for the sprites and their outputs, not for the big output.
        std::uintmax_t pages = 16;
        if (c.saveIsSource)
            for (const std::string& name : order) pages += (fs::file_size(staging / name) + 4095) / 4096;
        options.environment["SIZE"] = std::to_string(pages * 4) + "k";
        std::string names;
        for (const std::string& name : order) names += name + " ";
        // Copied in listing order, so the big file is in the middle whether
        // the tmpfs lists oldest or newest first.
        options.environment["COPY"] = c.saveIsSource ? names : "";
        script =
            "mount -t tmpfs -o size=$SIZE none \"$DEVICE\" || exit 97\n"
            "for name in $COPY; do cp \"$STAGING/$name\" \"$DEVICE/\" || exit 98; done\n"
            "\"$TOOL\"\nstatus=$?\n"
            "cp -a \"$DEVICE/.\" \"$RESULT/\" || exit 99\n"
            "exit $status\n";
        options.arguments = {"-rm", "sh", "-c", script};
    } else {
        // 64 KiB in 512-byte blocks.
        script = "ulimit -f 128 && trap '' XFSZ && exec \"$TOOL\"";
        options.arguments = {"-c", script};
    }
    options.environment["DEVICE"] = device.string();
    options.environment["STAGING"] = staging.string();
    options.environment["RESULT"] = result.string();
    options.environment["TOOL"] = PNGBLEED_BINARY;
    const ToolResult run = RunProgram(c.tmpfs ? kUnshare : "/bin/sh", options);

    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.err, kPrompts + "Error writing to stream");
    const std::vector<std::string> walked = SavedEntries(run.out);
    ASSERT_GE(walked.size(), 2u) << run.out;
    EXPECT_EQ(walked.back(), bigName);  // the walk ends at the first failed write
    const std::set<std::string> earlier(walked.begin(), walked.end() - 1);
    EXPECT_EQ(earlier.count(bigName), 0u);
    if (!(c.tmpfs && c.saveIsSource)) {
        EXPECT_EQ(walked, std::vector<std::string>(order.begin(), order.begin() + 3));
    }

    for (const std::string& name : earlier) ExpectBledSprite((savedAfter / name).string());
    if (c.saveIsSource) {
        // Every original is still there, replaced by its output or untouched.
        EXPECT_EQ(NamesIn(walkedAfter), std::set<std::string>(order.begin(), order.end()));
        for (const std::string& name : order) {
            if (earlier.count(name)) continue;
            EXPECT_EQ(ReadFileBytes((walkedAfter / name).string()), name == bigName ? big : sprite) << name;
        }
    } else {
        EXPECT_EQ(NamesIn(savedAfter), earlier);  // no temporary file is left
        for (const std::string& name : order)
            EXPECT_EQ(ReadFileBytes((staging / name).string()), name == bigName ? big : sprite) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, FullDevice,
                         ::testing::Values(FullDeviceCase{"TmpfsSeparateSaveFolder", true, false},
                                           FullDeviceCase{"TmpfsSaveIntoSource", true, true},
                                           FullDeviceCase{"SizeLimitSeparateSaveFolder", false, false},
                                           FullDeviceCase{"SizeLimitSaveIntoSource", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// A BMP may declare a width of 0 and two billion rows, which loads as a
// pixmap without pixel storage. libpng turns it away by its header, and that
// check must come before anything is allocated per row (16 GiB of row
// pointers here). Run in a child whose address space is capped, where the
// sanitizers allow it.
[[noreturn]] void SaveImagesWithoutPixelsAndExit() {
    if (!kAddressSanitizer) {
        const rlimit cap{rlim_t{1} << 31, rlim_t{1} << 31};
        ::setrlimit(RLIMIT_AS, &cap);
    }
    std::uint8_t byte = 0;
    for (const auto& [width, height] : {std::pair{0, INT32_MAX}, std::pair{INT32_MAX, 0}}) {
        const PixmapRef pixmap = CreateStatic(&byte, width, height, 0, FORMAT_RGBA8888);
        auto stream = std::make_shared<TMemoryStream>();
        if (SavePixmapToPNG(*pixmap, StreamRef(stream), 9) != 0 || !stream->Bytes().empty()) std::_Exit(1);
    }
    std::_Exit(0);
}

TEST(SaveFaults, AnImageWithoutWidthIsRefusedBeforeItsRowsAreListed) {
    EXPECT_EXIT(SaveImagesWithoutPixelsAndExit(), ::testing::ExitedWithCode(0), "");
}

// Reads a FIFO's data as it comes, from before its writer opens it until the
// writer closes it. Its buffer is one page, so a writer of more than that
// waits in its writes until they are read.
class FifoReader {
public:
    explicit FifoReader(const fs::path& path) {
        // Open without a writer yet; a writer's open then does not wait.
        _fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (_fd >= 0 && ::fcntl(_fd, F_SETPIPE_SZ, 4096) < 0) Close();
    }
    bool IsOpen() const { return _fd >= 0; }
    ~FifoReader() { Close(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // True once the writer has put data in, false after seconds without.
    // Before any writer has opened the FIFO, poll reports no hang-up.
    bool WaitForData(int seconds) {
        pollfd fd{_fd, POLLIN, 0};
        return _fd >= 0 && ::poll(&fd, 1, seconds * 1000) == 1 && (fd.revents & POLLIN);
    }
    // Everything until the writer closes.
    Bytes ReadToEnd() {
        ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) & ~O_NONBLOCK);
        Bytes data;
        std::uint8_t buffer[65536];
        for (;;) {
            const ssize_t got = ::read(_fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return data;
            data.insert(data.end(), buffer, buffer + got);
        }
    }
    // A writer still waiting in its writes then fails instead.
    void Close() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }

private:
    int _fd = -1;
};

// The save folder is moved away while the tool writes one entry: that entry's
// output is a FIFO the test reads, and the image is too large to fit in its
// buffer, so the tool is in that save, whatever the machine's load, until
// the folder has gone. That output follows the folder, complete, as a file
// written in place would; the entries after it are not saved, nothing more is
// printed for them, and the walk goes to its end.
TEST(SaveFolderGone, LaterSavesFailQuietlyAndTheWalkGoesOn) {
    TempFolder work;
    const fs::path source = work.Path() / "source";
    const fs::path save = work.Path() / "save";
    const fs::path moved = work.Path() / "moved";
    fs::create_directory(source);
    fs::create_directory(save);
    const Bytes sprite = SpritePng();
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"})
        WriteFileBytes((source / name).string(), sprite);
    const std::vector<std::string> order = ListingOrder(source);
    const std::string heldName = order[1];
    // About 40 KiB written, ten times the FIFO's buffer.
    const Bytes noise = NoisePng(100);
    WriteFileBytes((source / heldName).string(), noise);
    ASSERT_EQ(::mkfifo((save / heldName).c_str(), 0600), 0) << std::strerror(errno);
    FifoReader held(save / heldName);
    ASSERT_TRUE(held.IsOpen()) << std::strerror(errno);

    ToolResult run;
    std::thread tool([&] {
        ToolOptions options;
        options.input = source.string() + "\n" + save.string() + "\nk";
        run = RunTool(options);
    });
    const bool saving = held.WaitForData(120);
    if (saving) fs::rename(save, moved);
    const Bytes heldOutput = held.ReadToEnd();
    held.Close();
    tool.join();
    ASSERT_TRUE(saving) << run.out << run.err;

    std::string expected;
    for (const std::string& name : order) expected += ProgressLines(name, true);
    EXPECT_EQ(run.out, expected + kClosing);
    EXPECT_EQ(run.err, kPrompts);
    EXPECT_EQ(run.exitCode, 0);

    EXPECT_FALSE(fs::exists(save));
    EXPECT_EQ(NamesIn(moved), (std::set<std::string>{order[0], heldName}));
    ExpectBledSprite((moved / order[0]).string());
    WriteFileBytes((work.Path() / "held.png").string(), heldOutput);
    const PixmapRef heldImage = ReadPngFile((work.Path() / "held.png").string());
    ASSERT_TRUE(heldImage);
    EXPECT_EQ(heldImage->width, 100);
    for (const std::string& name : order)
        EXPECT_EQ(ReadFileBytes((source / name).string()), name == heldName ? noise : sprite) << name;
}

}  // namespace
}  // namespace pngbleed
