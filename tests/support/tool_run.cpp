#include "tests/support/tool_run.h"

namespace pngbleed::testing {

std::string ProgressLines(const std::string& name, bool loads) {
    std::string lines = "Loading.... " + name + "\r\n";
    if (!loads) return lines + "Error loading image..." + name + "\r\n";
    return lines + "Processing...\r\nSaving.... " + name + "\r\n";
}

ToolResult RunTool(const ToolOptions& options) { return RunProgram(PNGBLEED_BINARY, options); }

}  // namespace pngbleed::testing
