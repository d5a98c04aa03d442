#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <vector>

#include "host/application.h"
#include "host/console.h"
#include "host/file_system.h"
#include "host/folder_answer.h"
#include "host/key_wait.h"
#include "host/system_driver.h"
#include "host/terminal_mode.h"

extern char** environ;

namespace pngbleed {

namespace {

// End of input counts as a press of Enter, so a key wait never hangs on an
// input that has run dry.
constexpr int kEndOfInputKey = 13;

// One line from standard input, read a byte at a time so that nothing after
// the line is taken from the input. Nothing when the input has ended.
std::optional<std::string> ReadInputLine() {
    std::string line;
    for (;;) {
        char c;
        const ssize_t got = ::read(0, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (line.empty()) return std::nullopt;
            break;
        }
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string folders(path);
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

struct ProgramResult {
    int exitCode = -1;
    std::string output;
    std::string errors;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : _fd(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return _fd; }
    void Reset() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }

private:
    int _fd;
};

// Reads both pipes until each has ended. Polling both keeps a program that
// fills one pipe while the other is being read from blocking for ever.
void ReadUntilEnd(FileDescriptor& output, FileDescriptor& errors, ProgramResult& result) {
    while (output.Get() >= 0 || errors.Get() >= 0) {
        struct pollfd fds[2] = {{output.Get(), POLLIN, 0}, {errors.Get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            // Closed ends let a program still writing end instead of waiting.
            output.Reset();
            errors.Reset();
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0)
                (i == 0 ? output : errors).Reset();
            else
                (i == 0 ? result.output : result.errors).append(buffer, static_cast<std::size_t>(got));
        }
    }
}

// Runs program with exactly these arguments, no shell in between, and
// collects what it prints on standard output and standard error. Nothing
// when it cannot start or does not exit normally.
std::optional<ProgramResult> RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    int outputEnds[2], errorEnds[2];
    if (::pipe2(outputEnds, O_CLOEXEC) != 0) return std::nullopt;
    FileDescriptor outputRead(outputEnds[0]), outputWrite(outputEnds[1]);
    if (::pipe2(errorEnds, O_CLOEXEC) != 0) return std::nullopt;
    FileDescriptor errorRead(errorEnds[0]), errorWrite(errorEnds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errorWrite.Get(), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    std::vector<std::string> storage = arguments;
    storage.insert(storage.begin(), program);
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    outputWrite.Reset();
    errorWrite.Reset();
    if (spawned != 0) return std::nullopt;

    ProgramResult result;
    ReadUntilEnd(outputRead, errorRead, result);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (!WIFEXITED(status)) return std::nullopt;
    result.exitCode = WEXITSTATUS(status);
    return result;
}

// zenity exits with 1 both when the user cancels and when it cannot reach
// the display; only its message ("cannot open display") tells them apart.
// kdialog's Qt says "could not connect to display" and aborts.
bool CouldNotOpenDisplay(const ProgramResult& result) {
    return result.exitCode != 0 && (result.errors.find("cannot open display") != std::string::npos ||
                                    result.errors.find("could not connect to display") != std::string::npos);
}

bool DisplayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// The dialog program answers with the path and a line end.
std::string TrimLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

class TPosixKeyCapture : public TKeyCapture {
public:
    TTerminalRawMode rawMode;
};

class TPosixSystemDriver : public TSystemDriver {
public:
    std::string RequestDir(const std::string& prompt, const std::string& initialFolder) override {
        // The folder holding an installed tool (/usr/local/bin) means nothing
        // to the user: a dialog asked to open there opens where they started
        // the tool instead.
        const bool toolFolder = initialFolder == ApplicationFolder() || initialFolder.empty();
        const std::string& start = toolFolder && !LaunchFolder().empty() ? LaunchFolder() : initialFolder;
        if (auto answer = RequestDirGraphically(prompt, start)) return *answer;
        return RequestDirOnConsole(prompt);
    }

    void Notify(const std::string& text, int serious) override {
        if (NotifyGraphically(text, serious)) return;
        WriteToDescriptor(2, ApplicationTitle() + ": " + (serious ? "warning" : "information") + ": " + text + "\n");
    }

    void Poll() override {
        if (!::isatty(0)) return;
        for (;;) {
            struct pollfd input {0, POLLIN, 0};
            if (::poll(&input, 1, 0) <= 0 || !(input.revents & POLLIN)) return;
            if (!ReadOneKey()) return;
        }
    }

    void Wait() override {
        ReadOneKey();
        Poll();
    }

    std::unique_ptr<TKeyCapture> CaptureKeys() override { return std::make_unique<TPosixKeyCapture>(); }

private:
    // Set once a dialog program could not show its window (a DISPLAY with no
    // server behind it): the rest of the run uses the console.
    bool _dialogsFailed = false;

    // Reads one byte as one key press; false once the input has ended.
    static bool ReadOneKey() {
        unsigned char c = 0;
        ssize_t got;
        do got = ::read(0, &c, 1);
        while (got < 0 && errno == EINTR);
        const int code = got == 1 ? (c == 0 ? 255 : c) : kEndOfInputKey;
        KeyState().down[code] = false;
        ++KeyState().presses[code];
        return got == 1;
    }

    // Runs zenity, or else kdialog, with the arguments for that program.
    // Nothing when no window could be shown: no display, neither program, or
    // a program that could not reach the display or did not exit normally.
    std::optional<ProgramResult> RunDialog(const std::vector<std::string>& zenityArguments,
                                           const std::vector<std::string>& kdialogArguments) {
        if (_dialogsFailed || !DisplayAvailable()) return std::nullopt;
        std::optional<ProgramResult> result;
        if (const std::string zenity = FindOnPath("zenity"); !zenity.empty())
            result = RunProgram(zenity, zenityArguments);
        else if (const std::string kdialog = FindOnPath("kdialog"); !kdialog.empty())
            result = RunProgram(kdialog, kdialogArguments);
        else
            return std::nullopt;
        if (!result || CouldNotOpenDisplay(*result)) {
            _dialogsFailed = true;
            return std::nullopt;
        }
        return result;
    }

    std::optional<std::string> RequestDirGraphically(const std::string& prompt, const std::string& initialFolder) {
        const std::optional<ProgramResult> result =
            RunDialog({"--file-selection", "--directory", "--title=" + prompt, "--filename=" + initialFolder + "/"},
                      {"--title", prompt, "--getexistingdirectory", initialFolder});
        if (!result) return std::nullopt;
        if (result->exitCode == 1) return std::string();
        if (result->exitCode != 0) return std::nullopt;
        return TrimLineEnd(result->output);
    }

    bool NotifyGraphically(const std::string& text, int serious) {
        const std::optional<ProgramResult> result =
            RunDialog({serious ? "--warning" : "--info", "--title=" + ApplicationTitle(), "--text=" + text,
                       "--no-markup"},
                      {"--title", ApplicationTitle(), serious ? "--sorry" : "--msgbox", text});
        // Closing the box instead of pressing OK still counts as dismissing it.
        return result && (result->exitCode == 0 || result->exitCode == 1);
    }

    static std::string RequestDirOnConsole(const std::string& prompt) {
        const char* home = std::getenv("HOME");
        const std::string& base = LaunchFolder().empty() ? CurrentFolder() : LaunchFolder();
        for (;;) {
            WriteToDescriptor(2, prompt + " ");
            const std::optional<std::string> line = ReadInputLine();
            if (!line) return "";
            const std::string answer = FolderFromAnswer(*line, home ? home : "", base);
            if (answer.empty()) return "";
            // realpath without a buffer sets no length limit on the answer.
            std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(answer.c_str(), nullptr), &std::free);
            if (resolved && IsFolder(resolved.get())) return resolved.get();
            WriteToDescriptor(2, "Not an existing folder: " + *line + "\n");
        }
    }
};

}  // namespace

std::unique_ptr<TSystemDriver> CreateHostSystemDriver() { return std::make_unique<TPosixSystemDriver>(); }

}  // namespace pngbleed
