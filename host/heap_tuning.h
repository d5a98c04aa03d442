#pragma once

#include <cstddef>

namespace pngbleed {

// Keeps the memory of one image's buffers for the next image instead of
// handing it back to the system after every file, where each fresh block
// would be faulted in page by page again: up to 16 MiB from the first call
// on (with 0 before an image of unknown size is loaded), and the buffers of
// images of any size from the first image of 512 KiB or more on. A batch of
// small images keeps its peak at what one uses. After an image of 16 MiB
// or more is loaded, the decode's freed buffers go back to the system.
void TuneHeapForImage(std::size_t imageBytes);

}  // namespace pngbleed
