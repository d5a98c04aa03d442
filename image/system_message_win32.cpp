#include <cstring>

#include "image/system_message.h"

namespace pngbleed {

// The Windows C runtime keeps strerror's text per thread.
std::string SystemMessage(int error) { return std::strerror(error); }

}  // namespace pngbleed
