#pragma once

#include <string>
#include <vector>

namespace pngbleed {

// The tool's command-line mode: arguments without the program name. Gives
// the exit status: 0 when every entry was saved (or, checking, is bled), 1
// when an entry could not be loaded or saved (or is not bled), 2 for a
// usage error. Fatal errors end it as they end the interactive run.
int RunCommandLine(const std::vector<std::string>& arguments);

}  // namespace pngbleed
