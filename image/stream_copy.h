#pragma once

#include <string>

#include "image/stream.h"

namespace pngbleed {

// Copies the bytes of one file to another byte for byte, through the same
// replacement a save uses: the destination is replaced by a complete copy
// or left as it was. Gives the system's message when the source cannot be
// read or the destination cannot be opened, empty text once copied. A
// write that stores nothing raises TStreamWriteException, as saving does.
std::string CopyFileReplacing(const std::string& from, const std::string& to);

}  // namespace pngbleed
