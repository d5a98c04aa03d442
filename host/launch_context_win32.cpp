#include <windows.h>

#include "host/launch_context.h"

namespace pngbleed {

namespace {

bool IsConsoleHandle(DWORD which) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

class TWin32LaunchContext : public TLaunchContext {
public:
    // A process has one console at most, so a console handle is that one.
    bool OpenedFromDesktop() const override {
        DWORD processes[2] = {};
        return ::GetConsoleProcessList(processes, 2) == 1 && IsConsoleHandle(STD_INPUT_HANDLE) &&
               IsConsoleHandle(STD_OUTPUT_HANDLE);
    }
    bool InputIsConsole() const override { return IsConsoleHandle(STD_INPUT_HANDLE); }
    bool UnderCi() const override { return ::GetEnvironmentVariableW(L"CI", nullptr, 0) != 0; }
};

}  // namespace

std::unique_ptr<TLaunchContext> CreateHostLaunchContext() { return std::make_unique<TWin32LaunchContext>(); }

}  // namespace pngbleed
