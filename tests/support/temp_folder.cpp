/*
 * Makes scratch folders for tests, with the file helpers to fill them and read them back. Path
 * texts go in and out as UTF-8 strings, and the two converters here stand between those and
 * std::filesystem::path. A file that cannot be opened or written throws, while the removal of the
 * folder ignores errors.
 */
#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace pngbleed::testing {

// create_directory gives false for a name that exists already, so the folder taken is one this
// object made and its destructor may delete. A clash or an error tries another number, up to 100
// times.
TempFolder::TempFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() / ("pngbleed-test-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            _path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// The error_code overloads keep a failed clean-up from throwing out of the destructor.
TempFolder::~TempFolder() {
    std::error_code ignored;
    // Tests may have taken rights away; give them back so the tree can go.
    for (auto it = std::filesystem::recursive_directory_iterator(_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(_path, ignored);
}

std::string TempFolder::operator/(const std::string& name) const { return Utf8Text(_path / Utf8Path(name)); }

std::filesystem::path Utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8Text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names stay unsorted: their order is the result.
std::vector<std::string> ListingOrder(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(Utf8Text(entry.path().filename()));
    return names;
}

// Folders leave no entry, so an empty one goes unseen. The map sorts by path, which makes the
// result independent of the listing order.
std::map<std::string, std::vector<std::uint8_t>> FilesBelow(const std::filesystem::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[Utf8Text(std::filesystem::relative(entry.path(), folder))] = ReadFileBytes(Utf8Text(entry.path()));
    return files;
}

}  // namespace pngbleed::testing
