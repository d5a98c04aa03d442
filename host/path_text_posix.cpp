#include "host/path_text.h"

namespace pngbleed {

// POSIX file systems tell names apart by their bytes.
std::string PathNameKey(const std::string& path) { return path; }

}  // namespace pngbleed
