/*
 * Lowers ASCII letters by adding 32, so 'A' (65) becomes 'a' (97).
 */
#include "image/ascii_case.h"

namespace pngbleed {

std::string AsciiLowerCase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return lower;
}

}  // namespace pngbleed
