#pragma once

#include <string>

namespace pngbleed {

// A folder, following links.
bool IsFolder(const std::string& path);
// A folder itself, not a link to one.
bool IsRealFolder(const std::string& path);
// Creates the folder unless it is there already; true when it exists afterwards.
bool MakeFolder(const std::string& path);
// The same file-system object, reached by either path.
bool SameFolder(const std::string& first, const std::string& second);
// path names what standard output writes to (/dev/stdout, or the pipe,
// terminal or file it is): what is written there would be mixed with the
// progress lines.
bool IsStandardOutput(const std::string& path);
// Empty text when path names something that exists, else the system's
// reason ("No such file or directory").
std::string PathProblem(const std::string& path);
// Creates the folder and every missing folder above it. Empty text once it
// exists, else the system's reason.
std::string MakeFolders(const std::string& path);
// path as given when absolute, else taken from base.
std::string MakeAbsolute(const std::string& path, const std::string& base);

}  // namespace pngbleed
