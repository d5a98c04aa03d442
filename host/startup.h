#pragma once

#include <functional>

namespace pngbleed {

// Runs the start-up of the tool, then run; gives the process's exit status:
// what run returns, or -1 after a fatal error, whose text has then been
// written to standard error without a line end.
int RunApplication(const std::function<int()>& run);

}  // namespace pngbleed
