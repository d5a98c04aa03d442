#pragma once

#include <string>

namespace pngbleed {

// The path a person means by an answer typed at a folder prompt: trailing
// spaces and one pair of surrounding quotes are removed (a terminal's drag
// and drop gives '/path/with space' and a space), "~" and "~/..." start from
// home and any other relative path from base. Empty text for an empty
// answer, which cancels.
std::string FolderFromAnswer(std::string answer, const std::string& home, const std::string& base);

}  // namespace pngbleed
