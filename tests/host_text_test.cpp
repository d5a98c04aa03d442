/*
 * Checks the host layer's path functions against tables of literal inputs and results, and its
 * folder listing against real temporary folders. The tables hold paths as plain text and create
 * nothing on disk. Where a backslash matters, _WIN32 picks the expected results, since it
 * separates folders on Windows and is an ordinary character of a name elsewhere. A listing is
 * opened, read until it gives empty text, then closed; a path that cannot be listed gives a false
 * reference instead.
 */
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

// The text comes back without its dot and in its own case. A dot in a folder's name does not
// count, so "dir.x/file" gives "", but a leading dot does: ".png" gives "png", where
// std::filesystem sees no extension.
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
    // In ASCII @ and [ enclose A to Z, and ` and { enclose a to z, so a range one character too
    // wide would change this text.
    EXPECT_EQ(AsciiLowerCase("AZ@[`{09-_.az"), "az@[`{09-_.az");
    // The UTF-8 bytes of É and é stay as they are: case is not folded outside ASCII.
    EXPECT_EQ(AsciiLowerCase("\xC3\x89\xC3\xA9"), "\xC3\x89\xC3\xA9");
}

// A separator goes in even after a root, so "/" and "a.png" give "//a.png"; AppendPath gives
// "/a.png" for the same pair.
TEST(JoinPath, NeverRewritesTheName) {
#ifdef _WIN32
    EXPECT_EQ(JoinPath("C:/src", "x.png"), "C:/src\\x.png");
    EXPECT_EQ(JoinPath("C:\\", "a.png"), "C:\\\\a.png");
#else
    EXPECT_EQ(JoinPath("/src", "..\\..\\x.png"), "/src/..\\..\\x.png");
    EXPECT_EQ(JoinPath("/", "a.png"), "//a.png");
#endif
}

// The path helpers that the command line and the drops take paths apart
// and put them together with: "\\" and "/", drives and shares on Windows.
TEST(PathHelpers, TakeApartAndJoinThePlatformsPaths) {
    struct Case {
        const char* path;
        const char* base;
        const char* parent;
    };
    // Trailing separators are dropped before the split: "a/b//" gives "b" and "a". A root has no
    // base name and is its own parent, and a bare name has an empty parent. On Windows a share
    // counts as a root, and "C:coin.png" has the parent "C:" with no separator, because adding one
    // would mean the drive's root.
    const Case cases[] = {
        {"/art/coin.png", "coin.png", "/art"}, {"/art/", "art", "/"},   {"/coin.png", "coin.png", "/"},
        {"/", "", "/"},                        {"coin.png", "coin.png", ""}, {"a/b//", "b", "a"},
#ifdef _WIN32
        {"C:\\art\\coin.png", "coin.png", "C:\\art"},   {"C:/art/coin.png", "coin.png", "C:/art"},
        {"C:\\art/sub\\", "sub", "C:\\art"},            {"C:\\coin.png", "coin.png", "C:\\"},
        {"C:\\", "", "C:\\"},                           {"C:coin.png", "coin.png", "C:"},
        {"\\\\server\\share\\art\\a.png", "a.png", "\\\\server\\share\\art"},
        {"\\\\server\\share\\a.png", "a.png", "\\\\server\\share\\"},
        {"\\\\server\\share", "", "\\\\server\\share"},
#else
        {"/art/a\\b.png", "a\\b.png", "/art"},  // an ordinary character of a name here
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(ParentPath(c.path), c.parent) << c.path;
    }
#ifdef _WIN32
    EXPECT_EQ(AppendPath("C:\\out", "a.png"), "C:\\out\\a.png");
    EXPECT_EQ(AppendPath("C:\\", "a.png"), "C:\\a.png");
    EXPECT_EQ(AppendPath("C:/out/", "a.png"), "C:/out/a.png");
    EXPECT_EQ(FolderPrefix("C:\\art"), "C:\\art\\");
    EXPECT_EQ(FolderPrefix("C:\\art\\"), "C:\\art\\");
    EXPECT_EQ(PathNameKey("C:/Art/Gem.PNG"), PathNameKey("c:\\art\\gem.png"));
    // The key matches é with É, which AsciiLowerCase keeps apart.
    EXPECT_EQ(PathNameKey("C:\\caf\xC3\xA9.png"), PathNameKey("C:\\CAF\xC3\x89.PNG"));
#else
    EXPECT_EQ(AppendPath("/out", "a.png"), "/out/a.png");
    EXPECT_EQ(AppendPath("/", "a.png"), "/a.png");
    EXPECT_EQ(FolderPrefix("art"), "art/");
    EXPECT_NE(PathNameKey("/art/Gem.png"), PathNameKey("/art/gem.png"));
#endif
    EXPECT_EQ(FolderPrefix("art/"), "art/");
}

TEST(PathHelpers, WithPngExtensionGivesEveryOutputAPngName) {
    // An extension that is already png in either case is kept, and another one is replaced. A
    // leading dot does not start an extension here, so ".hidden" gains ".png" instead of losing
    // its name.
    const std::pair<const char*, const char*> cases[] = {
        {"hero.tga", "hero.png"}, {"hero.PNG", "hero.PNG"}, {"hero", "hero.png"},       {"a.b.jpg", "a.b.png"},
        {"name.", "name.png"},    {".png", ".png"},         {".hidden", ".hidden.png"}, {"x.png.bak", "x.png.png"},
    };
    for (const auto& [name, output] : cases) EXPECT_EQ(WithPngExtension(name), output) << name;
}

TEST(FolderFromAnswer, TakesWhatAPersonMeant) {
    // Trailing spaces go first, then one matching pair of quotes, then a leading "~" alone or
    // before "/" becomes the home folder. So "'~/a'" turns into "~/a" and then "/home/a". A
    // leading space is kept as part of the name, and a relative path is put below the base.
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
    // A folder with a PNG's name is listed like a file, so callers cannot take an entry for a file
    // by its name.
    std::filesystem::create_directory(folder / "sub.png");

    FolderListingRef listing = OpenFolderListing(folder.Path().string() + "/");
    ASSERT_TRUE(listing);
    std::vector<std::string> names;
    for (std::string name = NextFolderEntry(*listing); !name.empty(); name = NextFolderEntry(*listing))
        names.push_back(name);
    // Reading again after the end gives empty text again.
    EXPECT_EQ(NextFolderEntry(*listing), "");
    CloseFolderListing(std::move(listing));
    // The system's order is not fixed, so both lists are sorted before they are compared.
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
    // With the system's reason when asked for it.
    const std::pair<std::string, std::string> reasons[] = {
        {folder / "missing", "No such file or directory"},
        {folder / "file", "Not a directory"},
    };
    for (const auto& [path, expected] : reasons) {
        std::string reason;
        EXPECT_FALSE(OpenFolderListing(path, &reason));
        EXPECT_EQ(reason, expected) << path;
    }
}

}  // namespace
}  // namespace pngbleed
