#pragma once

#include <string>

namespace pngbleed {

// Everything after the last "." of name, or empty text when there is no dot
// or a separator follows it. On POSIX "\" is an ordinary character of a
// name; on Windows it separates folders as "/" does.
std::string FileExtension(const std::string& name);

// A copy with A to Z mapped to a to z; every other byte is left as it is.
std::string AsciiLowerCase(const std::string& text);

// folder, one separator ("/", on Windows "\"), then name. Neither part is
// rewritten: a name from a listing is never split, so it always stays
// inside folder.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace pngbleed
