#pragma once

namespace pngbleed {

// The program's list of the temporary files it is writing (a replacing
// save's ".NAME.pngbleed-*"), kept where a signal handler can use it: a
// fixed table of slots changed only through atomics, with each name stored
// ready for the system's remove call.

// Makes the list the one the replacing streams of this process use.
void ListTemporaryFiles();

// Removes every listed temporary file, waiting (up to about two seconds)
// for one that another thread is creating at that moment. From then on a
// thread that is about to create a temporary file waits for the process to
// end instead. Async-signal-safe; for the signal and console control
// handlers, which end the process next.
void RemoveTemporaryFilesAtExit();

}  // namespace pngbleed
