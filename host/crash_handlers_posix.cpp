/*
 * Installs signal handlers that put the terminal back, then either write a fixed message and leave
 * with status 255 or raise the signal again for its default action. InstallCrashHandlers picks the
 * handler for each signal, but SIGTERM chooses its path only on arrival, from the flag that
 * EndTerminationLikeAnInterrupt sets. Text is built in stack buffers, since the heap may be in any
 * state when a signal lands.
 */
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

#include "host/crash_handlers.h"
#include "host/temporary_files.h"
#include "host/terminal_mode.h"

namespace pngbleed {

namespace {

volatile std::sig_atomic_t gTerminationLikeAnInterrupt = 0;

// Only async-signal-safe calls from here on: write, tcsetattr, unlinkat,
// nanosleep, _exit.
void WriteText(int fd, const char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t put = ::write(fd, text, length);
        if (put <= 0) return;
        text += put;
        length -= static_cast<std::size_t>(put);
    }
}

void FormatSignalLine(int signal, char* out) {
    const char prefix[] = "signal!:";
    std::memcpy(out, prefix, sizeof prefix - 1);
    // Digits come out lowest first and are copied back in reverse: 15 is stored as '5', '1' and
    // ends as "signal!:15". Twelve places are enough for the ten digits of a 32-bit value.
    char digits[12];
    int count = 0;
    unsigned value = static_cast<unsigned>(signal);
    do digits[count++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    char* p = out + sizeof prefix - 1;
    while (count > 0) *p++ = digits[--count];
    *p++ = '\n';
    *p = '\0';
}

void OnSignal(int signal) {
    RestoreTerminalFromSignal();
    char line[32];
    FormatSignalLine(signal, line);
    WriteText(1, line);
    WriteText(2, "Received Signal");
    ::_exit(255);
}

void OnProcessorFault(int) {
    RestoreTerminalFromSignal();
    WriteText(2, "Unhandled Memory Exception Error");
    ::_exit(255);
}

// Interrupts keep their usual effect; only the terminal is put back and the
// temporary files are removed first.
void OnInterrupt(int signal) {
    RestoreTerminalFromSignal();
    RemoveTemporaryFilesAtExit();
    ::raise(signal);  // delivered with the default action once this returns
}

void OnTermination(int signal) {
    if (gTerminationLikeAnInterrupt) {
        OnInterrupt(signal);
        return;
    }
    // The files go first because OnSignal never returns.
    RemoveTemporaryFilesAtExit();
    OnSignal(signal);
}

void Install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action before the handler runs. OnInterrupt relies on it:
    // otherwise its raise would enter the handler again instead of ending the process.
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallCrashHandlers() {
    for (int signal : {SIGILL, SIGSEGV, SIGABRT}) Install(signal, OnSignal);
    Install(SIGTERM, OnTermination);
    for (int signal : {SIGBUS, SIGFPE}) Install(signal, OnProcessorFault);
    for (int signal : {SIGINT, SIGQUIT, SIGHUP}) Install(signal, OnInterrupt);
    ::signal(SIGPIPE, SIG_IGN);
}

void EndTerminationLikeAnInterrupt() { gTerminationLikeAnInterrupt = 1; }

}  // namespace pngbleed
