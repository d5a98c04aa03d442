#pragma once

#include <string>
#include <vector>

namespace pngbleed {

// Start-up facts of the process.

// Notes the folder the tool was started in and makes the folder holding the
// executable the current folder.
void EnterApplicationFolder();

// The folder the tool was started in, before EnterApplicationFolder.
const std::string& LaunchFolder();

// The folder holding the executable.
const std::string& ApplicationFolder();

// The caption of notifications.
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& title);

// The process's current folder as an absolute path, without a trailing "/"
// unless it is the root.
std::string CurrentFolder();

// The command-line arguments after the program name, as UTF-8 texts.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace pngbleed
