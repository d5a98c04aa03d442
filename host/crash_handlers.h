#pragma once

namespace pngbleed {

// Fatal signals end the process with status -1 and a message: SIGILL,
// SIGSEGV, SIGABRT and SIGTERM with "signal!:N" on standard output and
// "Received Signal" on standard error; SIGBUS and SIGFPE with "Unhandled
// Memory Exception Error". Interrupts keep their usual effect but put the
// terminal back first. A broken pipe is reported as a failed write instead
// of ending the process silently.
void InstallCrashHandlers();

}  // namespace pngbleed
