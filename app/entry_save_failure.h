#pragma once

#include <string>

#include "image/stream_exceptions.h"

namespace pngbleed {

// A write that stored nothing while saving an entry: still the stream's
// write failure, so the interactive tool ends with its text, and it names
// the file for the command line's message.
class TEntrySaveFailure : public TStreamWriteException {
public:
    TEntrySaveFailure(std::string path, const TStreamWriteException& cause);

    std::string path;    // the save path as the user wrote it
    std::string reason;  // the system's message, when it gave one
};

}  // namespace pngbleed
