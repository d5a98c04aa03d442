#include "tests/support/tool_run.h"

namespace pngbleed::testing {

std::string ProgressLines(const std::string& name, bool loads, const std::string& end) {
    std::string lines = "Loading.... " + name + end;
    if (!loads) return lines + "Error loading image..." + name + end;
    return lines + "Processing..." + end + "Saving.... " + name + end;
}

std::string LineName(const std::string& path) {
    std::string name = path;
#ifdef _WIN32
    for (char& c : name)
        if (c == '/') c = '\\';
#endif
    return name;
}

ToolResult RunTool(const ToolOptions& options) {
    ToolResult result = RunProgram(PNGBLEED_BINARY, options);
#ifdef _WIN32
    // The command line ends its lines as the system's own tools do, CR LF
    // here; the tests expect the LF of POSIX. The interactive tool's lines
    // end in CR LF everywhere and are left as they are.
    if (!options.arguments.empty()) {
        for (std::string* text : {&result.out, &result.err})
            for (auto at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at)) text->erase(at, 1);
    }
#endif
    return result;
}

ToolResult RunToolWith(const std::vector<std::string>& arguments, const std::string& workingFolder) {
    ToolOptions options;
    options.arguments = arguments;
    options.workingFolder = workingFolder;
    return RunTool(options);
}

}  // namespace pngbleed::testing
