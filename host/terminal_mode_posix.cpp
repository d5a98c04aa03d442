/*
 * Switches standard input to unbuffered, unechoed keys and back, with one saved mode shared by the
 * object and the signal path.
 */
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "host/terminal_mode.h"

namespace pngbleed {

namespace {

struct termios gSavedMode;
volatile std::sig_atomic_t gRawModeActive = 0;

}  // namespace

TTerminalRawMode::TTerminalRawMode() {
    if (!::isatty(0) || ::tcgetattr(0, &gSavedMode) != 0) return;
    struct termios raw = gSavedMode;
    // ISIG stays on, so Ctrl-C still interrupts; the signal handlers restore the mode.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Raised before the switch, so a signal landing between the two still restores the mode;
    // gSavedMode is already filled by then.
    gRawModeActive = 1;
    if (::tcsetattr(0, TCSANOW, &raw) != 0) {
        gRawModeActive = 0;
        return;
    }
    _active = true;
}

TTerminalRawMode::~TTerminalRawMode() {
    if (!_active) return;
    ::tcsetattr(0, TCSANOW, &gSavedMode);
    // Lowered only after the restore, for the same reason.
    gRawModeActive = 0;
}

void RestoreTerminalFromSignal() {
    if (gRawModeActive) ::tcsetattr(0, TCSANOW, &gSavedMode);
}

}  // namespace pngbleed
