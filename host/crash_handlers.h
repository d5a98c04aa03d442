#pragma once

namespace pngbleed {

// Fatal signals end the process with status -1 and a message: SIGILL,
// SIGSEGV, SIGABRT and SIGTERM with "signal!:N" on standard output and
// "Received Signal" on standard error; SIGBUS and SIGFPE with "Unhandled
// Memory Exception Error". Interrupts (SIGINT, SIGQUIT, SIGHUP) keep their
// usual effect, the shell's status 128 + N, but put the terminal back
// first. SIGINT, SIGQUIT, SIGHUP and SIGTERM also remove the temporary
// files being written (temporary_files.h) before the process ends. A broken pipe is
// reported as a failed write instead of ending the process silently. On
// Windows, Ctrl-C, Ctrl-Break and a closed console remove the temporary
// files, then end the process as they would without the tool's handler.
void InstallCrashHandlers();

// From now on SIGTERM ends the process as an interrupt does: the temporary
// files removed, then the signal's default action (status 143), without the
// two texts. For the command line, which speaks as Unix tools do.
void EndTerminationLikeAnInterrupt();

}  // namespace pngbleed
