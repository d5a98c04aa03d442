#pragma once

#include <string>

#include "image/ascii_case.h"

namespace pngbleed {

// Everything after the last "." of name, or empty text when there is no dot
// or a separator follows it. On POSIX "\" is an ordinary character of a
// name; on Windows it separates folders as "/" does.
std::string FileExtension(const std::string& name);

// folder, one separator ("/", on Windows "\\"), then name. Neither part is
// rewritten: a name from a listing is never split, so it always stays
// inside folder.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace pngbleed
