#include "host/key_wait.h"
#include "host/system_driver.h"

namespace pngbleed {

TKeyState& KeyState() {
    static TKeyState state;
    return state;
}

int WaitForKeyPress() {
    TSystemDriver& driver = SystemDriver();
    const auto capture = driver.CaptureKeys();
    // Whatever was typed before the call is handled here and then forgotten.
    driver.Poll();
    KeyState().Clear();
    for (;;) {
        driver.Wait();
        for (int code = 1; code <= 255; ++code) {
            if (KeyState().presses[code] != 0) {
                KeyState().presses[code] = 0;
                return code;
            }
        }
    }
}

}  // namespace pngbleed
