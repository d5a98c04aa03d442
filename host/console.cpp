#include "host/console.h"

namespace pngbleed {

namespace {

std::unique_ptr<TTextStream>& ConsoleOutput() {
    static std::unique_ptr<TTextStream> output;
    return output;
}

}  // namespace

void CreateConsoleOutput() { ConsoleOutput() = std::make_unique<TTextStream>(std::make_shared<TCStandardIO>(1)); }

void PrintLine(const std::string& text) {
    if (!ConsoleOutput()) CreateConsoleOutput();
    // One write per line keeps lines whole when several processes share a pipe.
    ConsoleOutput()->Write(text + "\r\n");
    ConsoleOutput()->Flush();
}

}  // namespace pngbleed
