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
        {"dir.x/file", ""},  {"a\\b.png", "png"}, {"a.png\\b", "png\\b"}, {"caf\xC3\xA9.Png", "Png"},
    };
    for (const auto& [name, extension] : cases) EXPECT_EQ(FileExtension(name), extension) << name;
}

TEST(AsciiLowerCase, MapsOnlyAToZ) {
    EXPECT_EQ(AsciiLowerCase("PnG"), "png");
    EXPECT_EQ(AsciiLowerCase("AZ@[`{09-_.az"), "az@[`{09-_.az");
    EXPECT_EQ(AsciiLowerCase("\xC3\x89\xC3\xA9"), "\xC3\x89\xC3\xA9");
}

TEST(JoinPath, NeverRewritesTheName) {
    EXPECT_EQ(JoinPath("/src", "..\\..\\x.png"), "/src/..\\..\\x.png");
    EXPECT_EQ(JoinPath("/", "a.png"), "//a.png");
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
    for (const char* name : {"a.png", ".hidden", "b\\c.png"}) std::ofstream(folder / name) << "x";
    std::filesystem::create_directory(folder / "sub.png");

    FolderListingRef listing = OpenFolderListing(folder.Path().string() + "/");
    ASSERT_TRUE(listing);
    std::vector<std::string> names;
    for (std::string name = NextFolderEntry(*listing); !name.empty(); name = NextFolderEntry(*listing))
        names.push_back(name);
    EXPECT_EQ(NextFolderEntry(*listing), "");
    CloseFolderListing(std::move(listing));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".hidden", "a.png", "b\\c.png", "sub.png"}));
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
