#pragma once

#include <string>

namespace pngbleed {

// The system's own text for an errno value ("No space left on device"), safe
// to call from several threads.
std::string SystemMessage(int error);

}  // namespace pngbleed
