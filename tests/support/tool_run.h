#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pngbleed::testing {

struct ToolResult {
    int exitCode = -1;  // the exit status as a shell sees it; -1 when killed
    int signal = 0;     // the signal that ended the program, 0 when it exited
    std::string out;
    std::string err;
};

struct ToolOptions {
    std::vector<std::string> arguments;
    std::string input;                            // fed to standard input, which then ends
    std::map<std::string, std::string> environment;  // set (or, with an empty value, removed)
    std::string workingFolder;                    // empty: the test's own
    int timeoutSeconds = 120;
    // Keeps standard input open after the input was written, and sends
    // signal to the program once its standard output holds this text.
    std::string signalWhenOutputHas;
    int signal = 0;
    // POSIX: sends signal once this gives true, asked every 10 ms.
    std::function<bool()> signalWhen;
};

// Runs the built pngbleed binary as a user would, without a display unless
// the options set one.
ToolResult RunTool(const ToolOptions& options);

// The tool with these arguments, run in workingFolder (empty: the test's own).
ToolResult RunToolWith(const std::vector<std::string>& arguments, const std::string& workingFolder = "");

// The lines the tool prints for one entry: loaded, bled and saved, or not
// loaded; each ends in end (the interactive tool's CR LF by default).
std::string ProgressLines(const std::string& name, bool loads, const std::string& end = "\r\n");

// A path below the folder walked, written with "/", as the tool's lines name
// it: with the system's separator ("\\" on Windows).
std::string LineName(const std::string& path);

// The same for any program.
ToolResult RunProgram(const std::string& program, const ToolOptions& options);

}  // namespace pngbleed::testing
