#pragma once

#include <cstddef>

namespace pngbleed {

// Asks the system to back a large buffer that was just allocated with huge
// pages where it can: filling a 64 MiB image then costs a few dozen page
// faults instead of sixteen thousand, which is most of a fast decode's
// inflate. Small buffers, and systems without such a request, are left as
// they are; the buffer's contents and size never change.
void AdviseLargeBuffer(void* start, std::size_t bytes);

}  // namespace pngbleed
