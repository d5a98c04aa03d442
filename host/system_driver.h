#pragma once

#include <memory>
#include <string>

namespace pngbleed {

// Holds the keyboard for a key wait and gives it back when destroyed,
// whichever way the wait ends.
class TKeyCapture {
public:
    virtual ~TKeyCapture() = default;
};

// The host's dialogs and events.
class TSystemDriver {
public:
    virtual ~TSystemDriver() = default;

    // The chosen folder's absolute path, or empty text when the user cancels.
    virtual std::string RequestDir(const std::string& prompt, const std::string& initialFolder) = 0;
    // Shows text with the application title as caption, the warning icon when
    // serious is not 0 and the information icon otherwise; returns once dismissed.
    virtual void Notify(const std::string& text, int serious) = 0;
    // Handles every pending host event without waiting.
    virtual void Poll() = 0;
    // Blocks until a host event arrives, then handles every pending one.
    virtual void Wait() = 0;
    // Starts taking single key presses from the console.
    virtual std::unique_ptr<TKeyCapture> CaptureKeys() = 0;
};

// The driver the host start-up created, or the one a test put in its place.
TSystemDriver& SystemDriver();
void SetSystemDriver(std::unique_ptr<TSystemDriver> driver);

// This platform's driver.
std::unique_ptr<TSystemDriver> CreateHostSystemDriver();

}  // namespace pngbleed
