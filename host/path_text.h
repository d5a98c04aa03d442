#pragma once

#include <string>

#include "image/ascii_case.h"

namespace pngbleed {

// The one place where path texts are taken apart and put together. On
// Windows "\" and "/" both separate folders, and a path may start with a
// drive ("C:", "C:\") or a server's share ("\\server\share"); on POSIX "/"
// is the only separator and "\" an ordinary character of a name.

bool IsPathSeparator(char c);

// Everything after the last "." of name, or empty text when there is no dot
// or a separator follows it.
std::string FileExtension(const std::string& name);

// folder, one separator ("/", on Windows "\\"), then name. Neither part is
// rewritten: a name from a listing is never split, so it always stays
// inside folder.
std::string JoinPath(const std::string& folder, const std::string& name);

// folder and name with one separator between them, none added when folder
// ends in one already (a root such as "/" or "C:\").
std::string AppendPath(const std::string& folder, const std::string& name);

// folder and the system's separator ("/", on Windows "\\"), to put before
// the names of the entries below it in lines; nothing is added when folder
// ends in a separator already.
std::string FolderPrefix(const std::string& folder);

// path without the separators at its end; a root stays whole.
std::string WithoutTrailingSeparators(const std::string& path);

// The last name in path, trailing separators aside: "coin.png" of
// "C:\art\coin.png", "art" of "art/". Empty for a root, which has no name.
std::string PathBaseName(const std::string& path);

// The folder that holds path: "C:\art" of "C:\art\coin.png", "C:\" of
// "C:\coin.png", "/" of "/a". A root is its own parent; a bare name has
// none (empty text).
std::string ParentPath(const std::string& path);

// name with ".png" in place of any other extension ("hero.tga" becomes
// "hero.png", "hero" becomes "hero.png"); a name ending in ".png" in any
// letter case is kept as it is.
std::string WithPngExtension(const std::string& name);

// A text that two paths share when the system takes them for the same
// name: the path itself on POSIX; on Windows, where names differ in letter
// case only, with the letters folded and every separator made "\".
std::string PathNameKey(const std::string& path);

}  // namespace pngbleed
