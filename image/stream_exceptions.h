#pragma once

#include <exception>
#include <string>
#include <utility>

namespace pngbleed {

// Root of the system's exceptions; ToString is the text shown to the user.
class TException : public std::exception {
public:
    explicit TException(std::string message) : _message(std::move(message)) {}
    virtual std::string ToString() const { return _message; }
    const char* what() const noexcept override { return _message.c_str(); }

private:
    std::string _message;
};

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
