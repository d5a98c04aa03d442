#include "image/large_buffer.h"

namespace pngbleed {

// Large pages on Windows need a privilege that ordinary accounts lack: the
// buffer keeps the system's pages.
void AdviseLargeBuffer(void*, std::size_t) {}

}  // namespace pngbleed
