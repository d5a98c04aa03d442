#pragma once

#include <string>
#include <utility>

#include "image/exception.h"

namespace pngbleed {

// A byte stream could not deliver or store data.
class TStreamException : public TException {
public:
    using TException::TException;
};

class TStreamReadException : public TStreamException {
public:
    TStreamReadException() : TStreamException("Error reading from stream") {}
};

// ToString stays "Error writing to stream"; systemMessage says why, in the
// system's words ("No space left on device"), or is empty when unknown.
class TStreamWriteException : public TStreamException {
public:
    explicit TStreamWriteException(std::string message = "")
        : TStreamException("Error writing to stream"), systemMessage(std::move(message)) {}

    std::string systemMessage;
};

}  // namespace pngbleed
