/*
 * Runs a program as a child process with its standard streams on pipes, and returns what it
 * printed and how it ended. One poll loop feeds the input, collects both outputs, sends the
 * requested signal and watches the time limit. The loop ends when both outputs are closed or the
 * time is up; the child is then reaped and its status split into exit code and signal.
 */
#include "tests/support/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

extern char** environ;

namespace pngbleed::testing {

namespace {

// Starts from this process's own variables, so an override changes one value and leaves the rest.
// An entry is split at its first "=": A=b=c is the name A with the value b=c.
std::vector<std::string> BuildEnvironment(const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // No dialog program may pop up during a test unless the test asks for one.
    variables.erase("DISPLAY");
    variables.erase("WAYLAND_DISPLAY");
    for (const auto& [name, value] : overrides) {
        if (value.empty())
            variables.erase(name);
        else
            variables[name] = value;
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
    return result;
}

}  // namespace

ToolResult RunProgram(const std::string& program, const ToolOptions& options) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the program; the dup2 copies at 0, 1 and 2 do not
    // carry the flag and are what it gets.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!options.workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());

    // argv and envp point into the stored strings, so each vector must be complete before its
    // pointers are taken, and must live until the spawn.
    std::vector<std::string> argumentStorage = options.arguments;
    argumentStorage.insert(argumentStorage.begin(), program);
    std::vector<char*> argv;
    for (auto& a : argumentStorage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentStorage = BuildEnvironment(options.environment);
    std::vector<char*> envp;
    for (auto& e : environmentStorage) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The parent then drops its copies of the child's ends: while it held a write end of out or
    // err, reading would never reach the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(in[1]), ::close(out[0]), ::close(err[0]);
        throw std::runtime_error("cannot start " + program);
    }

    ToolResult result;
    std::size_t written = 0;
    int inputFd = in[1];
    const bool keepInputOpen = !options.signalWhenOutputHas.empty();
    bool signalled = false;
    if (options.input.empty() && !keepInputOpen) ::close(inputFd), inputFd = -1;
    ::signal(SIGPIPE, SIG_IGN);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    int readFds[2] = {out[0], err[0]};
    while (readFds[0] >= 0 || readFds[1] >= 0) {
        // poll skips a negative descriptor, which is how a finished stream leaves the set.
        pollfd fds[3] = {{readFds[0], POLLIN, 0}, {readFds[1], POLLIN, 0}, {inputFd, POLLOUT, 0}};
        // The wait is bounded so that the deadline and signalWhen are looked at even while the
        // program prints nothing.
        const int ready = ::poll(fds, 3, options.signalWhen ? 10 : 200);
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            break;
        }
        // The search covers all output so far, so a text split over two reads is found.
        if (keepInputOpen && !signalled && result.out.find(options.signalWhenOutputHas) != std::string::npos) {
            ::kill(child, options.signal);
            signalled = true;
        }
        if (options.signalWhen && !signalled && options.signalWhen()) {
            ::kill(child, options.signal);
            signalled = true;
        }
        if (ready <= 0) continue;
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(readFds[i]);
                readFds[i] = -1;
            }
        }
        if (inputFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t put = ::write(inputFd, options.input.data() + written, options.input.size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            // With SIGPIPE ignored, a program that no longer reads its input shows here as a
            // failed write, which ends only the feeding.
            if (put < 0 || written == options.input.size()) {
                // An input that stays open only leaves the poll set, where its POLLOUT would keep
                // waking the loop; in[1] itself is closed after the loop.
                if (!keepInputOpen) ::close(inputFd);
                inputFd = -1;
            }
        }
    }
    if (keepInputOpen && inputFd < 0) ::close(in[1]);
    for (int fd : {inputFd, readFds[0], readFds[1]})
        if (fd >= 0) ::close(fd);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code: it gives -1 and the signal's number.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

}  // namespace pngbleed::testing
