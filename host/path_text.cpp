#include "host/path_text.h"

namespace pngbleed {

namespace {

#ifdef _WIN32
// Both "\" and "/" separate folders here; joined paths take the system's "\".
constexpr const char* kSeparators = "/\\";
constexpr const char* kJoin = "\\";
#else
constexpr const char* kSeparators = "/";
constexpr const char* kJoin = "/";
#endif

}  // namespace

std::string FileExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || name.find_first_of(kSeparators, dot) != std::string::npos) return "";
    return name.substr(dot + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + kJoin + name; }

}  // namespace pngbleed
