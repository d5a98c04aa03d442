#pragma once

#include <string>

namespace pngbleed {

// A copy with A to Z mapped to a to z; every other byte is left as it is.
std::string AsciiLowerCase(const std::string& text);

}  // namespace pngbleed
