// What differs on Windows: names outside any code page, paths beyond 260
// characters, the listing with "." and "..", replacement when the target is
// held open, and the exit status -1. Runs under Wine in the cross build.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/folder_listing.h"
#include "image/codecs/image_readers.h"
#include "image/codecs/png/png_writer.h"
#include "image/pixmap_loader.h"
#include "image/stream_exceptions.h"
#include "image/wide_path.h"
#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_run.h"

namespace pngbleed {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The names are UTF-8 bytes in std::string, and WidePath converts them for the wide Windows calls.
// The dot after the last escape also ends it, since a hex escape takes in every hex digit that
// follows.
const std::string kCafe = "caf\xC3\xA9.png";
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.png";  // 日本語.png

// A folder below root whose path is longer than 260 characters.
std::string DeepFolder(const TempFolder& root) {
    std::string folder = Utf8Text(root.Path());
    // Each round adds 41 characters, a backslash and 40 letters. From a root of 30 characters, six
    // rounds give 276 and the seventh gives 317, which ends the loop above 260.
    while (folder.size() <= 300) {
        folder += "\\" + std::string(40, 'd');
        // CreateDirectoryW makes only the last folder of a path, so the levels are made one by
        // one. EXPECT is used because gtest's ASSERT macros cannot return from a function that
        // gives a value.
        EXPECT_TRUE(::CreateDirectoryW(WidePath(folder).c_str(), nullptr)) << folder;
    }
    return folder;
}

PixmapRef Load(const std::string& path) {
    // The static registers the readers once, before the first load of the process; the comma
    // expression gives it a value to hold.
    static const bool registered = (RegisterImageReaders(), true);
    (void)registered;
    return LoadPixmapFromPath(path);
}

// A folder that cannot be opened gives an empty list. An open one has at least its dot entries, so
// tests can take an empty list as a refusal.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    FolderListingRef listing = OpenFolderListing(folder);
    if (!listing) return names;
    for (std::string name = NextFolderEntry(*listing); !name.empty(); name = NextFolderEntry(*listing))
        names.push_back(name);
    return names;
}

TEST(Win32Host, ListingGivesTheFileSystemsOrderWithDotEntries) {
    TempFolder folder;
    for (const std::string& name : {std::string("b.png"), std::string("A.png"), kCafe, kJapanese})
        WriteFileBytes(folder / name, {1});
    fs::create_directory(folder.Path() / "sub");
    std::vector<std::string> names = Listing(Utf8Text(folder.Path()) + "\\");
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "."), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 1);
    // remove_if keeps the order of the names that stay, which the comparison with the system's
    // order needs.
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n == "." || n == ".."; }),
                names.end());
    EXPECT_EQ(names, ListingOrder(folder.Path()));  // as the system enumerates, not sorted
    EXPECT_TRUE(Listing(folder / "b.png").empty());
    EXPECT_FALSE(OpenFolderListing(folder / "missing"));
}

TEST(Win32Host, NamesOutsideTheCodePageAndLongPathsLoadAndSave) {
    TempFolder root;
    const std::string deep = DeepFolder(root);
    // The same names are tried under a short path and under one beyond 260 characters, so a
    // failure shows which of the two matters.
    for (const std::string& folder : {Utf8Text(root.Path()), deep}) {
        for (const std::string& name : {kCafe, kJapanese}) {
            const std::string path = folder + "\\" + name;
            // Both folders exist by now, so the call is expected to fail with
            // ERROR_ALREADY_EXISTS, which counts as success here.
            ASSERT_TRUE(::CreateDirectoryW(WidePath(folder).c_str(), nullptr) ||
                        ::GetLastError() == ERROR_ALREADY_EXISTS);
            const std::vector<std::uint8_t> png = SpritePng();
            // The source file is written with the wide call directly, apart from the code under
            // test. Share mode 0 keeps other opens out, so the handle must be closed before Load
            // reads the file.
            const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
            DWORD put = 0;
            ::WriteFile(file, png.data(), static_cast<DWORD>(png.size()), &put, nullptr);
            ::CloseHandle(file);

            PixmapRef pixmap = Load(path);
            ASSERT_TRUE(pixmap) << path;
            // The suffix goes after the full name, as in "café.png.out.png", so the source stays
            // and the listing must show four names.
            EXPECT_EQ(SavePixmapToPNG(*pixmap, path + ".out.png", 9), 1) << path;
            EXPECT_TRUE(Load(path + ".out.png")) << path;
        }
        const std::vector<std::string> names = Listing(folder);
        for (const std::string& name : {kCafe, kJapanese, kCafe + ".out.png", kJapanese + ".out.png"})
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
}

// The tool itself on such names in a deep folder: they print as on Linux
// and come out under the same names.
TEST(Win32Host, TheToolBleedsNamesOutsideTheCodePageInDeepFolders) {
    TempFolder root;
    const std::string source = DeepFolder(root);
    // The save folder lies inside the source folder, so its own path is beyond 260 characters too.
    const std::string save = source + "\\" + "out";
    ASSERT_TRUE(::CreateDirectoryW(WidePath(save).c_str(), nullptr));
    for (const std::string& name : {kCafe, kJapanese}) {
        const HANDLE file = ::CreateFileW(WidePath(source + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        const std::vector<std::uint8_t> png = SpritePng();
        DWORD put = 0;
        ::WriteFile(file, png.data(), static_cast<DWORD>(png.size()), &put, nullptr);
        ::CloseHandle(file);
    }
    ToolOptions options;
    options.arguments = {source, save};
    const ToolResult result = RunTool(options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const std::string& name : {kCafe, kJapanese}) {
        // Each name's lines are searched for separately, so the order in which the two files are
        // handled does not matter.
        EXPECT_NE(result.out.find(ProgressLines(name, true, "\n")), std::string::npos) << result.out;
        PixmapRef bled = Load(save + "\\" + name);
        ASSERT_TRUE(bled) << name;
        // The value holds alpha, red, green and blue: alpha is still 0, while red and blue are
        // 0x7F, the colour bled into this transparent pixel.
        EXPECT_EQ(ReadPixel(*bled, 1, 0), 0x007F007Fu);
    }
}

// A target held open without sharing cannot be replaced: the save fails,
// the old bytes stay and no temporary file is left beside them.
TEST(Win32Host, AFailedReplacementKeepsTheOldFile) {
    TempFolder folder;
    const std::string path = folder / "keep.png";
    // These bytes are no PNG, so a replaced file cannot be mistaken for the old one.
    const std::vector<std::uint8_t> old(3000, 0x44);
    WriteFileBytes(path, old);
    WriteFileBytes(folder / "sprite.png", SpritePng());
    PixmapRef pixmap = Load(folder / "sprite.png");
    ASSERT_TRUE(pixmap);
    {
        // Share mode 0 refuses every other open, even though this handle only reads.
        const HANDLE held = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_THROW(SavePixmapToPNG(*pixmap, path, 9), TStreamWriteException);
        ::CloseHandle(held);
    }
    // This read comes after the handle is closed, since the hold would keep it out as well.
    EXPECT_EQ(ReadFileBytes(path), old);
    std::vector<std::string> names = ListingOrder(folder.Path());
    std::sort(names.begin(), names.end());
    // A temporary file left behind would show up as a third name.
    EXPECT_EQ(names, (std::vector<std::string>{"keep.png", "sprite.png"}));
    // The pixmap and path are the same as in the failed save, so the open handle alone made the
    // difference.
    EXPECT_EQ(SavePixmapToPNG(*pixmap, path, 9), 1);  // released: replaced
    EXPECT_NE(ReadFileBytes(path), old);
}

TEST(Win32Host, AFatalErrorEndsTheProcessWithMinusOne) {
    // A save folder that cannot be made: a file is in its way.
    TempFolder work;
    WriteFileBytes(work / "file", {1});
    ToolOptions options;
    // The second path needs "file" to be a folder, but it is a file, so "sub" cannot be made below
    // it.
    options.arguments = {Utf8Text(work.Path()), work / "file/sub"};
    const ToolResult result = RunTool(options);
    // A status of -1 has all bits set, and its low eight bits alone read as 255.
    EXPECT_EQ(result.exitCode, 255);  // -1, as a POSIX shell shows it
    EXPECT_NE(result.err.find("cannot create "), std::string::npos) << result.err;
}

}  // namespace
}  // namespace pngbleed
