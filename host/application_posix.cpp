/*
 * Keeps the process's start-up folders and title, finding the executable through /proc/self/exe.
 * EnterApplicationFolder fills both folder texts, which are empty until then, and must note the
 * launch folder before it changes the current one. If the executable's path cannot be read, the
 * current folder stays as it is.
 */
#include <unistd.h>

#include <climits>
#include <vector>

#include "host/application.h"

namespace pngbleed {

namespace {

std::string gLaunchFolder;
std::string gApplicationFolder;
std::string gApplicationTitle;

std::string ExecutablePath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return "";
        // readlink cuts a long path without an error, so a full buffer may hold only part of it
        // and is doubled.
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string CurrentFolder() {
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "";
        buffer.resize(buffer.size() * 2);
    }
    std::string folder(buffer.data());
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

void EnterApplicationFolder() {
    gLaunchFolder = CurrentFolder();
    const std::string executable = ExecutablePath();
    const auto slash = executable.rfind('/');
    if (slash == std::string::npos) return;
    gApplicationFolder = slash == 0 ? "/" : executable.substr(0, slash);
    // On failure the process has not moved, so the launch folder is still the current one.
    if (::chdir(gApplicationFolder.c_str()) != 0) gApplicationFolder = gLaunchFolder;
}

const std::string& LaunchFolder() { return gLaunchFolder; }
const std::string& ApplicationFolder() { return gApplicationFolder; }
const std::string& ApplicationTitle() { return gApplicationTitle; }
void SetApplicationTitle(const std::string& title) { gApplicationTitle = title; }

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

}  // namespace pngbleed
