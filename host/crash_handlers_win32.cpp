#include <windows.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

#include "host/crash_handlers.h"
#include "host/temporary_files.h"

namespace pngbleed {

namespace {

constexpr UINT kFatalExitStatus = static_cast<UINT>(-1);

// Plain WriteFile calls only: the process may be in any state here.
void WriteText(DWORD handle, const char* text) {
    DWORD put = 0;
    ::WriteFile(::GetStdHandle(handle), text, static_cast<DWORD>(std::strlen(text)), &put, nullptr);
}

[[noreturn]] void EndProcess() {
    ::TerminateProcess(::GetCurrentProcess(), kFatalExitStatus);
    ::ExitProcess(kFatalExitStatus);  // not reached
}

void OnSignal(int signal) {
    char line[32] = "signal!:";
    char* p = line + std::strlen(line);
    char digits[12];
    int count = 0;
    unsigned value = static_cast<unsigned>(signal);
    do digits[count++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    while (count > 0) *p++ = digits[--count];
    *p++ = '\n';
    *p = '\0';
    WriteText(STD_OUTPUT_HANDLE, line);
    WriteText(STD_ERROR_HANDLE, "Received Signal");
    EndProcess();
}

// Ctrl-C, Ctrl-Break, a closed console window, a logoff or shutdown: the
// system calls this on a thread of its own while the others go on. The
// temporary files go first; FALSE then hands the event on to the default
// handler, which ends the process as it would without this one.
BOOL WINAPI OnConsoleControl(DWORD) {
    RemoveTemporaryFilesAtExit();
    return FALSE;
}

// A processor fault (an access violation, for instance) that nothing else took.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS*) {
    WriteText(STD_ERROR_HANDLE, "Unhandled Memory Exception Error");
    EndProcess();
}

}  // namespace

void InstallCrashHandlers() {
    for (int signal : {SIGILL, SIGSEGV, SIGABRT, SIGTERM}) std::signal(signal, OnSignal);
    ::SetUnhandledExceptionFilter(OnUnhandledException);
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// Windows sends no SIGTERM: the console control events stand for it.
void EndTerminationLikeAnInterrupt() {}

}  // namespace pngbleed
