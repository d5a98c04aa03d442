#include "image/system_message.h"

#include <cstring>

namespace pngbleed {

std::string SystemMessage(int error) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may or may not be in buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace pngbleed
