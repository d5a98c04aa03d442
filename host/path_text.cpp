/*
 * Splits, joins and trims paths as plain text, without asking the file system. RootLength measures
 * the leading part that trimming must leave alone, and the trimming, base-name and parent
 * functions build on it. Separators are fixed at compile time: on Windows either slash splits a
 * path, but the backslash joins.
 */
#include "host/path_text.h"

namespace pngbleed {

namespace {

#ifdef _WIN32
constexpr const char* kSeparators = "/\\";
constexpr char kJoin = '\\';
#else
constexpr const char* kSeparators = "/";
constexpr char kJoin = '/';
#endif

// How many characters of path its root takes: "/" (POSIX); "C:", "C:\",
// "\" and "\\server\share\" (Windows). 0 for a relative path.
std::size_t RootLength(const std::string& path) {
#ifdef _WIN32
    if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        // \\server\share, with the separator after it when there is one.
        const std::size_t server = path.find_first_of(kSeparators, 2);
        if (server == std::string::npos) return path.size();
        const std::size_t share = path.find_first_of(kSeparators, server + 1);
        return share == std::string::npos ? path.size() : share + 1;
    }
    if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
#endif
    return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
}

}  // namespace

std::string WithoutTrailingSeparators(const std::string& path) {
    // For "/art//" the root is 1 and the end moves from 6 to 4, giving "/art"; "/" stays whole
    // because the loop stops at the root.
    const std::size_t root = RootLength(path);
    std::size_t end = path.size();
    while (end > root && IsPathSeparator(path[end - 1])) --end;
    return path.substr(0, end);
}

std::string FolderPrefix(const std::string& folder) {
    return !folder.empty() && IsPathSeparator(folder.back()) ? folder : folder + kJoin;
}

bool IsPathSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

std::string FileExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    // A dot with a separator after it belongs to a folder: "a.b/c" has no extension.
    if (dot == std::string::npos || name.find_first_of(kSeparators, dot) != std::string::npos) return "";
    return name.substr(dot + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + kJoin + name; }

std::string AppendPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || IsPathSeparator(folder.back())) return folder + name;
    return folder + kJoin + name;
}

std::string PathBaseName(const std::string& path) {
    const std::string trimmed = WithoutTrailingSeparators(path);
    const std::size_t root = RootLength(trimmed);
    const auto separator = trimmed.find_last_of(kSeparators);
    // A separator inside the root does not count: "/art" has root 1 and its separator at 0, so the
    // name starts at 1 and is "art".
    const std::size_t start = separator == std::string::npos || separator < root ? root : separator + 1;
    return trimmed.substr(start);
}

std::string ParentPath(const std::string& path) {
    const std::string trimmed = WithoutTrailingSeparators(path);
    const std::size_t root = RootLength(trimmed);
    const auto separator = trimmed.find_last_of(kSeparators);
    // Nothing but the root is left above: "/art" gives "/", "/" gives itself and "art" gives empty
    // text. A walk upwards has to stop at both of the last two.
    if (separator == std::string::npos || separator < root) return trimmed.substr(0, root);
    // Trimming again removes doubled separators, so "a//b" gives "a".
    return WithoutTrailingSeparators(trimmed.substr(0, separator));
}

std::string WithPngExtension(const std::string& name) {
    if (AsciiLowerCase(FileExtension(name)) == "png") return name;
    const auto dot = name.rfind('.');
    // A leading dot starts the name, not an extension: ".art" becomes ".art.png", while "a.jpg"
    // becomes "a.png".
    const bool hasExtension = dot != std::string::npos && dot > 0 && name.find_first_of(kSeparators, dot) == std::string::npos;
    return (hasExtension ? name.substr(0, dot) : name) + ".png";
}

}  // namespace pngbleed
