// The final key wait on a real terminal: a pseudo-terminal stands in for
// the console the user types into.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/sprites.h"
#include "tests/support/temp_folder.h"

namespace pngbleed {
namespace {

bool Cooked(const termios& mode) { return (mode.c_lflag & ICANON) && (mode.c_lflag & ECHO); }

class TerminalSession {
public:
    // The tool with arguments; ci sets CI in its environment, which is
    // otherwise this test's without CI.
    explicit TerminalSession(std::vector<std::string> arguments = {}, bool ci = false) {
        arguments.insert(arguments.begin(), PNGBLEED_BINARY);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        _child = ::forkpty(&_master, nullptr, nullptr, nullptr);
        if (_child == 0) {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            if (ci)
                ::setenv("CI", "true", 1);
            else
                ::unsetenv("CI");
            ::execv(PNGBLEED_BINARY, argv.data());
            ::_exit(127);
        }
    }
    ~TerminalSession() {
        if (_child > 0 && !_exited) {
            ::kill(_child, SIGKILL);
            ::waitpid(_child, nullptr, 0);
        }
        if (_master >= 0) ::close(_master);
    }

    void Type(const std::string& text) { ASSERT_EQ(::write(_master, text.data(), text.size()), ssize_t(text.size())); }

    // Reads the screen until it holds text; false after the time limit.
    bool WaitFor(const std::string& text, int milliseconds = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (_screen.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd fd{_master, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(_master, buffer, sizeof buffer);
            if (got <= 0) return false;
            _screen.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    // The exit status, or -2 while the tool is still running after the time
    // limit; asked again once the tool has ended, the same status.
    int ExitStatus(int milliseconds) {
        if (_exited) return _exitStatus;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            int status = 0;
            if (::waitpid(_child, &status, WNOHANG) == _child) {
                _exited = true;
                _exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return _exitStatus;
            }
            if (std::chrono::steady_clock::now() > deadline) return -2;
            WaitFor("\x01never", 50);  // keep the terminal drained
        }
    }

    termios Mode() const {
        termios mode{};
        ::tcgetattr(_master, &mode);
        return mode;
    }

    // Waits until the tool has put the terminal in its key-wait mode: the
    // mode is the one sign of the wait a test can see, and it comes after
    // "Finished..." by as long as the machine takes.
    bool WaitForKeyWaitMode(int milliseconds = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (Cooked(Mode())) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            WaitFor("\x01never", 10);  // keep the terminal drained
        }
        return true;
    }

    // Presses key until the tool ends, and gives its exit status (-2 while it
    // still runs after the time limit). The tool forgets what was typed before
    // it began to wait, which the mode alone cannot tell apart from the wait,
    // so the key is pressed again until one is taken.
    int PressUntilExit(const std::string& key, int milliseconds = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            // The tool may end between two presses, so a press may find no terminal.
            [[maybe_unused]] const ssize_t typed = ::write(_master, key.data(), key.size());
            const int status = ExitStatus(200);
            if (status != -2 || std::chrono::steady_clock::now() > deadline) return status;
        }
    }
    pid_t Child() const { return _child; }
    const std::string& Screen() const { return _screen; }

private:
    int _master = -1;
    pid_t _child = -1;
    bool _exited = false;
    int _exitStatus = -1;
    std::string _screen;
};

void AnswerFolders(TerminalSession& session, const testing::TempFolder& source, const testing::TempFolder& save) {
    ASSERT_TRUE(session.WaitFor("Select Source folder... "));
    session.Type(source.Path().string() + "\n");
    ASSERT_TRUE(session.WaitFor("Select Save folder... "));
    session.Type(save.Path().string() + "\n");
}

TEST(KeyWaitOnTerminal, OneKeyWithoutEnterEndsTheRunAndTheTerminalIsRestored) {
    testing::TempFolder source, save;
    TerminalSession session;
    AnswerFolders(session, source, save);
    ASSERT_TRUE(session.WaitFor("Finished..."));
    ASSERT_TRUE(session.WaitForKeyWaitMode());  // keys arrive one by one, unechoed
    ASSERT_EQ(session.ExitStatus(300), -2);
    EXPECT_EQ(session.PressUntilExit("q"), 0) << session.Screen();
    EXPECT_TRUE(Cooked(session.Mode()));
    // No echo of the key press.
    EXPECT_EQ(session.Screen().find("q", session.Screen().find("Finished...")), std::string::npos);
}

TEST(KeyWaitOnTerminal, KeysTypedBeforeTheWaitDoNotCount) {
    testing::TempFolder source, save;
    TerminalSession session;
    ASSERT_TRUE(session.WaitFor("Select Source folder... "));
    // Everything at once: the two answers and two keys typed ahead.
    session.Type(source.Path().string() + "\n" + save.Path().string() + "\nzz");
    ASSERT_TRUE(session.WaitFor("Finished..."));
    ASSERT_TRUE(session.WaitForKeyWaitMode());
    EXPECT_EQ(session.ExitStatus(500), -2) << "the keys typed ahead ended the wait";
    EXPECT_EQ(session.PressUntilExit("k"), 0);
}

TEST(KeyWaitOnTerminal, TerminationDuringTheWaitRestoresTheTerminal) {
    testing::TempFolder source, save;
    TerminalSession session;
    AnswerFolders(session, source, save);
    ASSERT_TRUE(session.WaitFor("Finished..."));
    ASSERT_TRUE(session.WaitForKeyWaitMode());
    ::kill(session.Child(), SIGTERM);
    EXPECT_EQ(session.ExitStatus(5000), 255);
    EXPECT_TRUE(Cooked(session.Mode()));
    EXPECT_TRUE(session.WaitFor("signal!:15", 1000));
}

// A drop on a terminal waits for a key and says so; with --no-pause or CI
// set it ends at once.
TEST(KeyWaitOnTerminal, AskSaveEndsWithTheWaitUnlessToldOtherwise) {
    testing::TempFolder work, save;
    testing::WriteFileBytes(work / "coin.png", testing::SpritePng());
    struct Case {
        std::vector<std::string> options;
        bool ci;
        bool waits;
    };
    for (const Case& c : {Case{{}, false, true}, Case{{"--no-pause"}, false, false}, Case{{}, true, false}}) {
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--ask-save", work / "coin.png"});
        TerminalSession session(arguments, c.ci);
        ASSERT_TRUE(session.WaitFor("Select Save folder... "));
        session.Type(save.Path().string() + "\n");
        ASSERT_TRUE(session.WaitFor("Finished...")) << session.Screen();
        if (c.waits) {
            ASSERT_TRUE(session.WaitFor("Press any key to close this window...")) << session.Screen();
            ASSERT_TRUE(session.WaitForKeyWaitMode()) << session.Screen();
            EXPECT_EQ(session.ExitStatus(300), -2);
            EXPECT_EQ(session.PressUntilExit("k"), 0) << session.Screen();
        }
        EXPECT_EQ(session.ExitStatus(5000), 0) << session.Screen();
        EXPECT_EQ(session.Screen().find("Press any key") != std::string::npos, c.waits) << session.Screen();
        testing::ExpectBledSprite(save / "coin.png");
    }
}

}  // namespace
}  // namespace pngbleed
