#pragma once

#include <string>

#include "image/ascii_case.h"

namespace pngbleed {

// Everything after the last "." of name, or empty text when there is no dot
// or a "/" follows it. On this host "\" is an ordinary character of a name.
std::string FileExtension(const std::string& name);

// folder, one "/", then name. Neither part is rewritten: a name from a
// listing is never split, so it always stays inside folder.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace pngbleed
