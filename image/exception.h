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

}  // namespace pngbleed
