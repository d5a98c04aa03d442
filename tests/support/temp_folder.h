#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pngbleed::testing {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return _path; }
    // The path of name in the folder, as UTF-8 text.
    std::string operator/(const std::string& name) const;

private:
    std::filesystem::path _path;
};

// Path texts are UTF-8, as in the tool. (A narrow std::filesystem::path on
// Windows takes the system's code page instead.)
std::filesystem::path Utf8Path(const std::string& text);
std::string Utf8Text(const std::filesystem::path& path);

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// Every file below folder with its bytes, by path relative to folder.
std::map<std::string, std::vector<std::uint8_t>> FilesBelow(const std::filesystem::path& folder);

// The entries of folder in the order the file system lists them, as the tool walks them.
std::vector<std::string> ListingOrder(const std::filesystem::path& folder);

}  // namespace pngbleed::testing
