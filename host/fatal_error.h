#pragma once

#include <string>

#include "image/exception.h"

namespace pngbleed {

// What ends the program: its error text reaches standard error at the top.
class TRuntimeException : public TException {
public:
    explicit TRuntimeException(std::string message) : TException(message), error(std::move(message)) {}
    std::string ToString() const override { return error; }

    std::string error;
};

[[noreturn]] void RaiseRuntimeError(const std::string& message);

}  // namespace pngbleed
