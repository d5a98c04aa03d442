#pragma once

#include <cstddef>

namespace pngbleed {

// From the first image of 512 KiB or more on, keeps the memory of one
// image's buffers for the next image instead of handing it back to the
// system after every file: each fresh block of a large image would otherwise
// be faulted in page by page again. Small images leave the heap as it is, so
// their peak stays at what they use.
void TuneHeapForImage(std::size_t imageBytes);

}  // namespace pngbleed
