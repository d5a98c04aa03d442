#pragma once

namespace pngbleed {

// Constructs one reader of each kind, once per process however many threads
// call it, in the order BMP, JPEG, PNG, TGA. Each new reader goes to the head
// of the registry, so they are tried TGA, PNG, JPEG, BMP: the TGA test is
// cheap and turns a PNG away on its second byte.
void RegisterImageReaders();

}  // namespace pngbleed
