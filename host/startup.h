#pragma once

#include <functional>

namespace pngbleed {

// Runs the host's start-up (the list of temporary files, crash handlers, application folder and title,
// console, host driver), then run, which wires in the rest of the tool;
// gives the process's exit status:
// what run returns, or -1 after a fatal error, whose text has then been
// written to standard error without a line end.
int RunApplication(const std::function<int()>& run);

}  // namespace pngbleed
