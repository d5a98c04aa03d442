#pragma once

namespace pngbleed {

// While it lives, the terminal on standard input hands over every key at
// once, without echo and without waiting for Enter. Its destructor, or a
// fatal signal, puts the terminal back as it was.
class TTerminalRawMode {
public:
    TTerminalRawMode();
    ~TTerminalRawMode();
    TTerminalRawMode(const TTerminalRawMode&) = delete;
    TTerminalRawMode& operator=(const TTerminalRawMode&) = delete;

    bool Active() const { return _active; }

private:
    bool _active = false;
};

// Puts the terminal back if a raw mode is in force. Async-signal-safe.
void RestoreTerminalFromSignal();

}  // namespace pngbleed
