/*
 * Throws the message as a TRuntimeException, so the call never returns.
 */
#include "host/fatal_error.h"

namespace pngbleed {

void RaiseRuntimeError(const std::string& message) { throw TRuntimeException(message); }

}  // namespace pngbleed
