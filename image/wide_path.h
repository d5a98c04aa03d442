#pragma once

#include <string>

namespace pngbleed {

// Windows only. Texts are UTF-8 inside the tool and UTF-16 at every call
// into the system, so names outside the system's code page survive.

std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);

// path in the form the W calls take without the 260-character cap:
// absolute, "\" separators and the \\?\ prefix. "/" and "\" both separate
// folders in path; a relative path starts from the current folder.
std::wstring WidePath(const std::string& path);

// The errno value closest to the system's last error, for the messages.
int LastErrorAsErrno();

}  // namespace pngbleed
