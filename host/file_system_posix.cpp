/*
 * Answers questions about paths and creates folders through std::filesystem and stat, with
 * error_code overloads so that file-system failures come back as false or text, not as exceptions.
 */
#include "host/file_system.h"

#include <sys/stat.h>

#include <filesystem>

namespace pngbleed {

namespace fs = std::filesystem;

bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool IsRealFolder(const std::string& path) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link to a folder gives false.
    return fs::is_directory(fs::symlink_status(path, error));
}

bool MakeFolder(const std::string& path) {
    std::error_code error;
    fs::create_directory(path, error);
    // Checking afterwards makes an existing folder a success and a file in the way a failure.
    return IsFolder(path);
}

bool SameFolder(const std::string& first, const std::string& second) {
    std::error_code error;
    return fs::equivalent(first, second, error);
}

bool IsStandardOutput(const std::string& path) {
    struct stat named {}, output {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(1, &output) == 0 && named.st_dev == output.st_dev &&
           named.st_ino == output.st_ino;
}

std::string PathProblem(const std::string& path) {
    std::error_code error;
    (void)fs::status(path, error);
    return error ? error.message() : std::string();
}

std::string MakeFolders(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    // The folder's presence decides, not the error; the fixed text serves when nothing was
    // reported yet no folder is there.
    if (IsFolder(path)) return "";
    return error ? error.message() : "Not a directory";
}

std::string MakeAbsolute(const std::string& path, const std::string& base) {
    if (!path.empty() && path[0] == '/') return path;
    return base + "/" + path;
}

}  // namespace pngbleed
