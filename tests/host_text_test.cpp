#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/folder_answer.h"
#include "host/folder_listing.h"
#include "host/path_text.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

TEST(FileExtension, IsTheTextAfterTheLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {".", ""},           {"..", ""},         {".png", "png"},        {"name.", ""},
        {"name", ""},        {"png", ""},        {"a.b.PNG", "PNG"},     {"a.png.bak", "bak"},
        {"dir.x/file", ""},  {"a\\b.png", "png"}, {"caf\xC3\xA9.Png", "Png"},
#ifdef _WIN32
        {"a.png\\b", ""},  // "\\" separates folders as "/" does
#else
        {"a.png\\b", "png\\b"},
#endif
    };
    for (const auto& [name, extension] : cases) EXPECT_EQ(FileExtension(name), extension) << name;
}

TEST(AsciiLowerCase, MapsOnlyAToZ) {
    EXPECT_EQ(AsciiLowerCase("PnG"), "png");
    EXPECT_EQ(AsciiLowerCase("AZ@[`{09-_.az"), "az@[`{09-_.az");
    EXPECT_EQ(AsciiLowerCase("\xC3\x89\xC3\xA9"), "\xC3\x89\xC3\xA9");
}

TEST(JoinPath, NeverRewritesTheName) {
#ifdef _WIN32
    EXPECT_EQ(JoinPath("C:/src", "x.png"), "C:/src\\x.png");
    EXPECT_EQ(JoinPath("C:\\", "a.png"), "C:\\\\a.png");
#else
    EXPECT_EQ(JoinPath("/src", "..\\..\\x.png"), "/src/..\\..\\x.png");
    EXPECT_EQ(JoinPath("/", "a.png"), "//a.png");
#endif
}

TEST(FolderFromAnswer, TakesWhatAPersonMeant) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},          {"  ", ""},         {"''", ""},             {"'", "/base/'"},
        {"\"a'", "/base/\"a'"}, {"'a b' ", "/base/a b"}, {"\"/x\"", "/x"},        {" a", "/base/ a"},
        {"~", "/home"},    {"'~/a'", "/home/a"}, {"~user", "/base/~user"}, {"a/'b'", "/base/a/'b'"},
    };
    for (const auto& [answer, path] : cases) EXPECT_EQ(FolderFromAnswer(answer, "/home", "/base"), path) << answer;
}

TEST(FolderListing, GivesEveryEntryOnceThenEmptyText) {
    testing::TempFolder folder;
#ifdef _WIN32
    const char* odd = "caf\xC3\xA9.png";
#else
    const char* odd = "b\\c.png";
#endif
    for (const char* name : {"a.png", ".hidden", odd}) testing::WriteFileBytes(folder / name, {1});
    std::filesystem::create_directory(folder / "sub.png");

    FolderListingRef listing = OpenFolderListing(folder.Path().string() + "/");
    ASSERT_TRUE(listing);
    std::vector<std::string> names;
    for (std::string name = NextFolderEntry(*listing); !name.empty(); name = NextFolderEntry(*listing))
        names.push_back(name);
    EXPECT_EQ(NextFolderEntry(*listing), "");
    CloseFolderListing(std::move(listing));
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {".", "..", ".hidden", "a.png", odd, "sub.png"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST(FolderListing, RefusesWhatIsNotAFolder) {
    testing::TempFolder folder;
    std::ofstream(folder / "file") << "x";
    EXPECT_FALSE(OpenFolderListing(""));
    EXPECT_FALSE(OpenFolderListing(folder / "missing"));
    EXPECT_FALSE(OpenFolderListing(folder / "file"));
}

}  // namespace
}  // namespace pngbleed
