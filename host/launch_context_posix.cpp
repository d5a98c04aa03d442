#include <unistd.h>

#include <cstdlib>

#include "host/launch_context.h"

namespace pngbleed {

namespace {

// A desktop launcher states what it wants on its own command line
// (--ask-save), so nothing here is guessed from how the process started.
class TPosixLaunchContext : public TLaunchContext {
public:
    bool OpenedFromDesktop() const override { return false; }
    bool InputIsConsole() const override { return ::isatty(0) == 1; }
    bool UnderCi() const override { return std::getenv("CI") != nullptr; }
};

}  // namespace

std::unique_ptr<TLaunchContext> CreateHostLaunchContext() { return std::make_unique<TPosixLaunchContext>(); }

}  // namespace pngbleed
