/*
 * Holds one shared context, created on first use unless SetLaunchContext came first; a reference
 * from LaunchContext lasts until the next SetLaunchContext.
 */
#include "host/launch_context.h"

namespace pngbleed {

namespace {

std::unique_ptr<TLaunchContext>& CurrentContext() {
    static std::unique_ptr<TLaunchContext> context;
    return context;
}

}  // namespace

const TLaunchContext& LaunchContext() {
    if (!CurrentContext()) CurrentContext() = CreateHostLaunchContext();
    return *CurrentContext();
}

void SetLaunchContext(std::unique_ptr<TLaunchContext> context) { CurrentContext() = std::move(context); }

}  // namespace pngbleed
