#pragma once

#include <memory>

namespace pngbleed {

// How the process was started, as far as the end of a run cares: whether a
// window was opened for it alone, and whether anyone can press a key in it.
class TLaunchContext {
public:
    virtual ~TLaunchContext() = default;

    // Windows: the program was double-clicked or had items dropped on it in
    // Explorer. It is then the only process on its console, and its standard
    // input and output are that console (a GUI program's tool step meets the
    // first two, but gives its output a pipe). Never elsewhere.
    virtual bool OpenedFromDesktop() const = 0;
    // Standard input is a console or terminal a person can press a key in.
    virtual bool InputIsConsole() const = 0;
    // CI is set: a build job, where nobody is there to press a key.
    virtual bool UnderCi() const = 0;
};

// The context the host sees, or the one a test put in its place.
const TLaunchContext& LaunchContext();
void SetLaunchContext(std::unique_ptr<TLaunchContext> context);

// This platform's context.
std::unique_ptr<TLaunchContext> CreateHostLaunchContext();

}  // namespace pngbleed
