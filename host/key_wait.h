#pragma once

#include <array>
#include <cstdint>

namespace pngbleed {

// For every key code 1 to 255: whether it is down and how many presses were
// recorded since the state was last cleared.
struct TKeyState {
    std::array<bool, 256> down{};
    std::array<std::uint32_t, 256> presses{};

    void Clear() {
        down.fill(false);
        presses.fill(0);
    }
};

TKeyState& KeyState();

// Returns after the user has pressed one key, pressed after the call: the
// key's code, 1 to 255.
int WaitForKeyPress();

}  // namespace pngbleed
