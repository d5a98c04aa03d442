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
// path as given when absolute, else taken from base.
std::string MakeAbsolute(const std::string& path, const std::string& base);

}  // namespace pngbleed
