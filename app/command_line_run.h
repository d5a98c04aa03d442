#pragma once

#include <string>
#include <vector>

#include "app/command_line.h"
#include "host/launch_context.h"

namespace pngbleed {

// The tool's command-line mode: arguments without the program name. Gives
// the exit status: 0 when every entry was saved (or, checking, is bled), 1
// when an entry could not be loaded or saved (or is not bled), 2 for a
// usage error, 255 (-1) after a fatal error. Started from Explorer, the
// paths are items dropped on the program. Where a window was opened for the
// run, it waits for a key at the end, whatever the outcome.
int RunCommandLine(const std::vector<std::string>& arguments);

// Whether a run with these options ends by waiting for a key: never with CI
// set or without a console to press it in; otherwise as --pause or
// --no-pause say, or else after --ask-save and a start from Explorer.
bool WantsPause(const CommandLineOptions& options, const TLaunchContext& context);

}  // namespace pngbleed
