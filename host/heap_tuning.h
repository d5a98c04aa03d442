#pragma once

namespace pngbleed {

// Keeps the memory of one image's buffers for the next image instead of
// handing it back to the system after every file: each fresh block would
// otherwise be faulted in page by page again.
void TuneHeapForImages();

}  // namespace pngbleed
